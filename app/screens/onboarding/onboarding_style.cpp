/*
 * Builds labels and buttons with shared settings, and switches buttons on and off by giving or
 * removing their action.
 */
#include "screens/onboarding/onboarding_style.h"

namespace mebrix::screens {

QLabel* styledLabel(theme::TextStyle style, QWidget* parent, bool muted)
{
    auto* label = new QLabel(parent);
    label->setFont(theme::MebrixTypography::font(style));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Either the caller or the text style itself can make a label muted.
    if (muted || theme::MebrixTypography::metrics(style).muted)
        label->setProperty("muted", true);
    return label;
}

controls::AppButton* styledButton(
    controls::AppButtonVariant variant, QWidget* parent, std::optional<OnboardingIcon> icon)
{
    // The screens listen to clicked(); the action only switches the button on.
    auto* button = new controls::AppButton(
        QString(), [] {}, variant, parent);
    if (icon)
        button->setLeadingIcon(onboardingIcon(*icon, Qt::black), true);
    return button;
}

// Having an action is what counts as enabled, so an empty action disables the button. An unchanged
// state is skipped, which keeps repeated renders from resetting the action.
void setButtonEnabled(controls::AppButton* button, bool enabled)
{
    if (enabled != button->hasAction())
        button->setAction(enabled ? controls::AppButton::Action([] {}) : controls::AppButton::Action());
}

} // namespace mebrix::screens
