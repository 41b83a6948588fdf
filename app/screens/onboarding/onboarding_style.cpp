#include "screens/onboarding/onboarding_style.h"

#include "theme/current_theme.h"

namespace mebrix::screens {

namespace {
    const char* const iconProperty = "mebrixOnboardingIcon";
}

QLabel* styledLabel(theme::TextStyle style, QWidget* parent, bool muted)
{
    auto* label = new QLabel(parent);
    label->setFont(theme::MebrixTypography::font(style));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (muted || theme::MebrixTypography::spec(style).muted)
        label->setProperty("muted", true);
    return label;
}

QPushButton* styledButton(ButtonVariant variant, QWidget* parent, std::optional<OnboardingIcon> icon)
{
    auto* button = new QPushButton(parent);
    button->setFont(theme::MebrixTypography::font(theme::TextStyle::LabelLarge));
    switch (variant) {
    case ButtonVariant::primary:
        button->setProperty("variant", QStringLiteral("primary"));
        button->setDefault(false);
        break;
    case ButtonVariant::secondary:
        break;
    case ButtonVariant::text:
        button->setProperty("variant", QStringLiteral("text"));
        break;
    }
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    if (icon) {
        button->setProperty(iconProperty, int(*icon));
        button->setIconSize(QSize(18, 18));
        refreshButtonIcon(button);
        QObject::connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, button,
            [button] { refreshButtonIcon(button); });
    }
    return button;
}

void refreshButtonIcon(QPushButton* button)
{
    const QVariant icon = button->property(iconProperty);
    if (!icon.isValid())
        return;
    const theme::MebrixColors& c = theme::colors();
    const QColor color = button->property("variant").toString() == QStringLiteral("primary") ? c.onAccent
        : button->property("variant").toString() == QStringLiteral("text")                  ? c.accent
                                                                                             : c.text;
    button->setIcon(onboardingIcon(OnboardingIcon(icon.toInt()), color));
}

} // namespace mebrix::screens
