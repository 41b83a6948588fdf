#include "screens/onboarding/step_switcher.h"

#include "controls/motion.h"

#include <QGraphicsOpacityEffect>
#include <QStackedLayout>
#include <QVariantAnimation>

namespace mebrix::screens {

StepSwitcher::StepSwitcher(QWidget* parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this))
    , m_fade(new QVariantAnimation(this))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (m_effect)
            m_effect->setOpacity(value.toReal());
    });
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        if (m_fadingOut)
            fadeOutDone();
        else
            finishFadeIn();
    });
}

void StepSwitcher::addPage(QWidget* page)
{
    if (m_stack->indexOf(page) < 0)
        m_stack->addWidget(page);
}

QWidget* StepSwitcher::currentPage() const
{
    return m_stack->currentWidget();
}

bool StepSwitcher::isSwitching() const
{
    return m_fade->state() == QAbstractAnimation::Running || m_target != m_stack->currentWidget();
}

void StepSwitcher::showPage(QWidget* page)
{
    addPage(page);
    m_target = page;
    if (m_fadingOut)
        return; // the running fade-out continues with the newest page
    if (page == m_stack->currentWidget()) {
        return;
    }
    QWidget* leaving = m_stack->currentWidget();
    if (!leaving || !isVisible()) {
        finishFadeIn();
        m_stack->setCurrentWidget(page);
        Q_EMIT pageShown(page);
        return;
    }
    // Fade the leaving body out; a fade-in still running starts from where it is.
    finishFadeIn();
    m_effect = new QGraphicsOpacityEffect(leaving);
    leaving->setGraphicsEffect(m_effect);
    m_fadingOut = true;
    if (!controls::startAnimation(*m_fade, 1.0, 0.0, fadeMs))
        fadeOutDone();
}

void StepSwitcher::fadeOutDone()
{
    m_fadingOut = false;
    if (QWidget* leaving = m_stack->currentWidget())
        leaving->setGraphicsEffect(nullptr);
    m_effect = nullptr;
    QWidget* page = m_target;
    if (!page)
        return;
    m_effect = new QGraphicsOpacityEffect(page);
    m_effect->setOpacity(0.0);
    page->setGraphicsEffect(m_effect);
    m_stack->setCurrentWidget(page);
    Q_EMIT pageShown(page);
    if (!controls::startAnimation(*m_fade, 0.0, 1.0, fadeMs, QEasingCurve::OutCubic))
        finishFadeIn();
}

void StepSwitcher::finishFadeIn()
{
    m_fade->stop();
    if (QWidget* shown = m_stack->currentWidget())
        shown->setGraphicsEffect(nullptr);
    m_effect = nullptr;
}

} // namespace mebrix::screens
