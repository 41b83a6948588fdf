/*
 * Gives its content a fixed inset and paints the rounded, translucent card behind it.
 */
#include "screens/settings/settings_card_frame.h"

#include "theme/current_theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace mebrix::screens {

SettingsCardFrame::SettingsCardFrame(QWidget* parent)
    : QFrame(parent)
    , m_body(new QVBoxLayout(this))
{
    setFrameShape(QFrame::NoFrame);
    m_body->setContentsMargins(20, 18, 20, 18);
    m_body->setSpacing(12);
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void SettingsCardFrame::paintEvent(QPaintEvent*)
{
    const theme::MebrixColors& colors = theme::colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(theme::withOpacity(colors.surfaceRaised, theme::tokens().dark ? 0.55 : 0.45));
    // Moving the edges in by half a pixel keeps the 1 pixel outline inside the widget: at width
    // 100 the line runs along 0.5 and 99.5 and covers 0 to 1 and 99 to 100.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

} // namespace mebrix::screens
