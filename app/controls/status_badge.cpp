/*
 * Draws a capsule whose fill, border, dot and text all derive from one tone colour. That colour is
 * looked up while painting, so a theme or tone change needs only a repaint. Measuring and painting
 * share the same padding constants and must be changed together, because the size hint reserves
 * the room that painting then fills.
 */
#include "controls/status_badge.h"

#include "controls/accessibility.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QPainter>
#include <QPainterPath>

namespace mebrix::controls {

namespace {

constexpr int kBadgePadX = 10;
constexpr int kBadgePadY = 4;
constexpr int kBadgeGap = 6;

QFont badgeFont()
{
    QFont font = theme::MebrixTypography::font(theme::TextStyle::BodySmall);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

StatusBadge::StatusBadge(const QString& label, StatusTone tone, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_tone(tone)
{
    installControlsAccessibility();
    setAccessibleName(label);
    setFont(badgeFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void StatusBadge::setLabel(const QString& label)
{
    m_label = label;
    setAccessibleName(label);
    // The width depends on the label, so the layout has to ask for the size hint again; a tone
    // change leaves the size alone.
    updateGeometry();
    update();
}

void StatusBadge::setTone(StatusTone tone)
{
    m_tone = tone;
    update();
}

QColor StatusBadge::toneColor(StatusTone tone)
{
    const auto& colors = theme::colors();
    switch (tone) {
    case StatusTone::success:
        return colors.success;
    case StatusTone::warning:
        return colors.warning;
    case StatusTone::neutral:
        break;
    }
    // Neutral breaks out of the switch and ends here, as would a value outside the enum.
    return colors.textMuted;
}

QSize StatusBadge::sizeHint() const
{
    // A 40 px label in a 16 px high font gives 10 + 8 + 6 + 40 + 10 = 74 px by 16 + 2 * 4 = 24 px.
    const QFontMetrics metrics(font());
    return { kBadgePadX + dotDiameter + kBadgeGap + metrics.horizontalAdvance(m_label) + kBadgePadX,
        std::max(metrics.height(), dotDiameter) + 2 * kBadgePadY };
}

void StatusBadge::paintEvent(QPaintEvent*)
{
    const QColor tone = toneColor(m_tone);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, theme::withOpacity(tone, 0.12));
    painter.setPen(QPen(theme::withOpacity(tone, 0.35), 1));
    painter.drawPath(capsule);

    painter.setPen(Qt::NoPen);
    painter.setBrush(tone);
    painter.drawEllipse(QRectF(kBadgePadX, (height() - dotDiameter) / 2.0, dotDiameter, dotDiameter));
    painter.setPen(tone);
    // At the hinted width of 74 px the text box starts at 24 and is 74 - 24 - 10 + 1 = 41 px wide,
    // one more than the 40 px label, so the label is elided only when the badge is narrower than
    // its hint.
    const QRect text(
        kBadgePadX + dotDiameter + kBadgeGap, 0, width() - (kBadgePadX + dotDiameter + kBadgeGap) - kBadgePadX + 1, height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(font()).elidedText(m_label, Qt::ElideRight, text.width()));
}

} // namespace mebrix::controls
