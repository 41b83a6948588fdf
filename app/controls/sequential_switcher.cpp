/*
 * Shows one child at a time and replaces it by fading the old one out and then the new one in,
 * with a single animation for both halves. The phase tells onFadeFinished() which half has ended;
 * children that arrive in the meantime wait in a one-place queue. Replaced children are deleted,
 * so callers must not keep using them.
 */
#include "controls/sequential_switcher.h"

#include "controls/motion.h"

#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>

namespace mebrix::controls {

SequentialSwitcher::SequentialSwitcher(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_fade, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { setOpacity(value.toReal()); });
    connect(&m_fade, &QVariantAnimation::finished, this, &SequentialSwitcher::onFadeFinished);
}

void SequentialSwitcher::setChild(QWidget* child, const QString& identity)
{
    if (!child || child == m_current)
        return;
    child->setParent(this);
    child->hide();
    if (m_phase != Phase::idle) {
        // Only the newest waits; an older waiting child is never shown.
        if (m_queued && m_queued != child)
            m_queued->deleteLater();
        m_queued = child;
        m_queuedIdentity = identity;
        return;
    }
    // The first child, and a new child under the same identity, appear at once without a fade.
    if (!m_current || identity == m_currentIdentity) {
        install(child, identity);
        return;
    }
    beginSwitch(child, identity);
}

void SequentialSwitcher::install(QWidget* child, const QString& identity)
{
    if (m_current && m_current != child) {
        m_layout->removeWidget(m_current);
        m_current->hide();
        m_current->deleteLater();
    }
    m_current = child;
    m_currentIdentity = identity;
    m_layout->addWidget(child);
    child->show();
    Q_EMIT switched(identity);
}

void SequentialSwitcher::beginSwitch(QWidget* child, const QString& identity)
{
    m_incoming = child;
    m_incomingIdentity = identity;
    // If nothing may move, the swap happens here and the phase stays idle.
    if (!startAnimation(m_fade, 1.0, 0.0, fadeMs, QEasingCurve::OutCubic)) {
        install(child, identity);
        m_incoming = nullptr;
        return;
    }
    m_phase = Phase::fadingOut;
}

void SequentialSwitcher::onFadeFinished()
{
    if (m_phase == Phase::fadingOut) {
        // Swap at the quiet point, then fade the new child in.
        if (m_incoming) {
            // Takes the fade effect off the outgoing child before the swap.
            if (m_effect && m_current)
                m_current->setGraphicsEffect(nullptr);
            install(m_incoming, m_incomingIdentity);
        }
        m_incoming = nullptr;
        m_phase = Phase::fadingIn;
        // The new child was just shown without an effect; this hides it until the fade-in raises
        // it. If that fade cannot start, the code below removes the effect and the child stands at
        // full opacity.
        setOpacity(0.0);
        if (startAnimation(m_fade, 0.0, 1.0, fadeMs, QEasingCurve::OutCubic))
            return;
    }
    // The switch is over.
    m_phase = Phase::idle;
    if (m_current)
        m_current->setGraphicsEffect(nullptr);
    if (m_queued) {
        QWidget* next = m_queued;
        const QString identity = m_queuedIdentity;
        m_queued = nullptr;
        // The phase is idle and the queue empty by now; otherwise setChild() would only queue the
        // child again. The identity is passed as a copy, since a new request may overwrite the
        // member.
        setChild(next, identity);
    }
}

void SequentialSwitcher::setOpacity(qreal opacity)
{
    if (!m_current)
        return;
    // The effect renders the child off-screen: only while it fades.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_current->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_current);
        m_current->setGraphicsEffect(effect);
    }
    m_effect = effect;
    effect->setOpacity(opacity);
}

} // namespace mebrix::controls
