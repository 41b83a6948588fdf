/*
 * Covers a widget with a picture of itself and fades that picture out, revealing whatever is
 * painted underneath.
 */
#include "core/theme_transition.h"

#include "widgets/decorative.h"

#include <QPainter>
#include <QVariantAnimation>

namespace mebrix::core {

// The overlay is already a child of the target when the picture is taken, but still hidden, so it
// does not appear in it.
ThemeTransition::ThemeTransition(QWidget* target)
    : QWidget(target)
    , m_snapshot(target->grab())
    , m_fade(new QVariantAnimation(this))
{
    widgets::markDecorative(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(target->rect());
    m_fade->setDuration(kDurationMs);
    m_fade->setStartValue(1.0);
    m_fade->setEndValue(0.0);
    // Most of the fade happens early: after 100 of the 200 ms the opacity is down to 0.125.
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toReal();
        update();
    });
    connect(m_fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
    raise();
    show();
    m_fade->start();
}

void ThemeTransition::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setOpacity(m_opacity);
    p.drawPixmap(rect(), m_snapshot);
}

} // namespace mebrix::core
