/*
 * Paints a rounded panel with a thin border in the current theme's colours, and repaints whenever
 * the theme reports a change.
 */
#include "controls/sheet_card.h"

#include "controls/accessibility.h"
#include "theme/current_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace mebrix::controls {

SheetCard::SheetCard(QWidget* parent)
    : QFrame(parent)
{
    installControlsAccessibility();
    setAttribute(Qt::WA_StyledBackground, false);
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void SheetCard::paintEvent(QPaintEvent*)
{
    const auto& colors = theme::colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // The half-pixel inset puts the 1 px pen on pixel centres, so the border stays inside the
    // widget; a 100 px wide card is outlined from 0.5 to 99.5.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(outline, colors.background);
    painter.setPen(QPen(colors.border, 1));
    painter.drawPath(outline);
}

} // namespace mebrix::controls
