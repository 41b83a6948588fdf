#include "theme/system_appearance.h"

#include <QSettings>

#include <windows.h>

namespace mebrix::theme {

// Both answers are local and immediate on Windows (a registry value and a system parameter).
void readPlatformAppearance(SystemAppearance& appearance)
{
    if (!appearance.darkFixed()) {
        const QSettings personalize(
            QStringLiteral(
                "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
            QSettings::NativeFormat);
        const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
        if (light.isValid())
            appearance.setDark(light.toInt() == 0);
    }
    if (!appearance.reducedMotionFixed()) {
        BOOL animations = TRUE;
        if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0))
            appearance.setReducedMotion(!animations);
    }
}

} // namespace mebrix::theme
