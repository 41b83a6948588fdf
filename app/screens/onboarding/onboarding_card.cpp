/*
 * Paints a rounded surface in the current theme's colours and, when made interactive, acts as a
 * large button with hover feedback and a clicked signal. State changes only request a repaint;
 * paintEvent() derives every colour afresh.
 */
#include "screens/onboarding/onboarding_card.h"

#include "theme/current_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace mebrix::screens {

OnboardingCard::OnboardingCard(QWidget* parent, Tone tone)
    : QFrame(parent)
    , m_tone(tone)
{
    // Colours are not cached, so a repaint is all a theme change needs.
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void OnboardingCard::setInteractive(bool interactive)
{
    m_interactive = interactive;
    setAttribute(Qt::WA_Hover, interactive);
    setCursor(interactive && isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void OnboardingCard::paintEvent(QPaintEvent*)
{
    const theme::MebrixTheme& tokens = theme::tokens();
    const theme::MebrixColors& c = tokens.colors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // The half-pixel inset centres the 1-pixel outline on whole pixels: a card 100 wide is
    // outlined from 0.5 to 99.5, which keeps the line crisp and unclipped.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (m_tone == Tone::alert) {
        painter.fillPath(outline, theme::withOpacity(c.error, tokens.dark ? 0.16 : 0.08));
        painter.setPen(QPen(theme::withOpacity(c.error, 0.55), 1));
    } else {
        QColor fill = tokens.dark ? theme::mix(c.background, c.surfaceRaised, 0.85) : c.background;
        if (m_interactive && m_hovered && isEnabled())
            fill = theme::mix(fill, c.accent, tokens.dark ? 0.10 : 0.05);
        painter.fillPath(outline, fill);
        painter.setPen(QPen(
            m_interactive && m_hovered && isEnabled() ? theme::withOpacity(c.accent, 0.6) : c.border, 1));
    }
    painter.drawPath(outline);
}

void OnboardingCard::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the card is no click, so the user can still back out by dragging away.
    if (m_interactive && isEnabled() && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void OnboardingCard::enterEvent(QEnterEvent* event)
{
    // Tracked on plain cards too, so one made interactive under the pointer highlights at once.
    m_hovered = true;
    update();
    QFrame::enterEvent(event);
}

void OnboardingCard::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QFrame::leaveEvent(event);
}

void OnboardingCard::changeEvent(QEvent* event)
{
    // A disabled card must not keep the pointing hand; non-interactive cards keep whatever cursor
    // they have.
    if (event->type() == QEvent::EnabledChange && m_interactive)
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QFrame::changeEvent(event);
}

} // namespace mebrix::screens
