/*
 * Provides the common frame of the settings cards: a heading above a body layout that subclasses
 * fill, and a painted panel if the card is raised. Two helpers make the plain-text labels used in
 * such cards.
 */
#include "screens/settings_cards/card_frame.h"

#include "theme/current_theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace mebrix::screens {

using theme::MebrixTypography;
using theme::TextStyle;

SettingsCardFrame::SettingsCardFrame(bool raised, QWidget* parent)
    : QFrame(parent)
    , m_raised(raised)
    , m_heading(settingsCardText(TextStyle::TitleMedium, this))
    , m_body(new QVBoxLayout)
{
    auto* layout = new QVBoxLayout(this);
    // Without a panel there is no edge to keep away from, so the content uses the full width.
    const int inset = m_raised ? padding : 0;
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(12);
    layout->addWidget(m_heading);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(10);
    layout->addLayout(m_body);
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

// Chosen when only a parent is passed. The heading still exists but is hidden and takes no space
// in the layout; setHeadingVisible() can bring it back.
SettingsCardFrame::SettingsCardFrame(QWidget* parent)
    : SettingsCardFrame(true, parent)
{
    m_heading->hide();
}

void SettingsCardFrame::setHeading(const QString& text)
{
    m_heading->setText(text);
}

void SettingsCardFrame::setHeadingVisible(bool visible)
{
    m_heading->setVisible(visible);
}

void SettingsCardFrame::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (!m_raised)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& colors = theme::colors();
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(theme::withOpacity(colors.surfaceRaised, theme::tokens().dark ? 0.55 : 0.45));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

QLabel* settingsCardText(TextStyle style, QWidget* parent, bool muted)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(MebrixTypography::font(style));
    if (muted)
        label->setProperty("muted", true);
    return label;
}

// Starts hidden, so the caller has to show it after setting a text.
QLabel* settingsCardError(QWidget* parent)
{
    QLabel* label = settingsCardText(TextStyle::BodyMedium, parent);
    label->setProperty("role", QStringLiteral("error"));
    label->hide();
    return label;
}

} // namespace mebrix::screens
