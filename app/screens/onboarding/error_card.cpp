/*
 * Shows one failure as a title with an optional hint and announces it to assistive technology;
 * setError() replaces the whole content each time.
 */
#include "screens/onboarding/error_card.h"

#include "screens/onboarding/onboarding_style.h"

#include <QAccessible>
#include <QVBoxLayout>

namespace mebrix::screens {

ErrorCard::ErrorCard(QWidget* parent)
    : OnboardingCard(parent, Tone::alert)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(4);
    m_title = styledLabel(theme::TextStyle::LabelLarge, this);
    m_title->setProperty("role", QStringLiteral("error"));
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_hint = styledLabel(theme::TextStyle::BodySmall, this);
    m_hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_title);
    layout->addWidget(m_hint);
}

void ErrorCard::setError(const friendly_errors::FriendlyError& error)
{
    m_title->setText(error.title);
    m_hint->setText(error.hint.value_or(QString()));
    // A missing hint and an empty one are treated alike: the label is hidden and takes no space
    // under the title.
    m_hint->setVisible(error.hint.has_value() && !error.hint->isEmpty());
    setAccessibleName(error.title);
    setAccessibleDescription(error.hint.value_or(QString()));
    // Only a card already on screen raises the alert. One filled first and shown afterwards sends
    // none from here.
    if (isVisible()) {
        QAccessibleEvent event(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }
}

QString ErrorCard::title() const
{
    return m_title->text();
}

QString ErrorCard::hint() const
{
    return m_hint->text();
}

} // namespace mebrix::screens
