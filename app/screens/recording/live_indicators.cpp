/*
 * Two small animated widgets, a pulsing dot and a turning spinner. In both, an endless animation
 * started on show and stopped on hide writes its current value to a member and requests a repaint,
 * and paintEvent draws from that member. With reduced motion the animation never starts and the
 * widget stands still.
 */
#include "screens/recording/live_indicators.h"

#include "controls/busy_spinner.h"
#include "theme/current_theme.h"
#include "theme/system_appearance.h"

#include <QPainter>

namespace mebrix::screens {

PulseDot::PulseDot(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(12, 12);
    m_pulse.setDuration(1400);
    m_pulse.setStartValue(1.0);
    // Fades to 0.35 after 700 ms and back by 1400 ms; equal start and end values make the loop
    // seamless.
    m_pulse.setKeyValueAt(0.5, 0.35);
    m_pulse.setEndValue(1.0);
    m_pulse.setLoopCount(-1);
    connect(&m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toReal();
        update();
    });
}

void PulseDot::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void PulseDot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The setting is read on each show, so a change takes effect the next time the widget appears.
    if (!theme::reducedMotion())
        m_pulse.start();
}

void PulseDot::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_pulse.stop();
    // Without this reset, a dot shown again under reduced motion would stay frozen at a half-faded
    // value.
    m_opacity = 1.0;
}

void PulseDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::withOpacity(m_color, m_opacity));
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
}

SmallLoader::SmallLoader(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(20, 20);
    m_turn.setDuration(900);
    m_turn.setStartValue(0.0);
    // 360 and 0 degrees look alike, so the turn repeats without a jump.
    m_turn.setEndValue(360.0);
    m_turn.setLoopCount(-1);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toReal();
        update();
    });
}

void SmallLoader::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!theme::reducedMotion())
        m_turn.start();
}

void SmallLoader::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_turn.stop();
}

void SmallLoader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(
        0, 0, controls::busySpinnerFrame(20, devicePixelRatioF(), theme::colors().accent, m_angle));
}

} // namespace mebrix::screens
