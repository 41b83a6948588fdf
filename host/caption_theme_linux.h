#pragma once

#include "host/caption_theme.h"

#include <QByteArray>

namespace mebrix::host {

// Linux: on X11 the window property _GTK_THEME_VARIANT ("dark" or "light", UTF8_STRING), which
// GNOME's and several other window managers follow for their title bars. Wayland has no common
// protocol for it, so there the caption stays as the compositor draws it.
class LinuxCaptionTheme final : public CaptionTheme {
public:
    std::optional<bool> systemPrefersDark() const override;
    bool apply(QWindow& window, bool dark) override;

    static QByteArray propertyName() { return QByteArrayLiteral("_GTK_THEME_VARIANT"); }
    static QByteArray variant(bool dark)
    {
        return dark ? QByteArrayLiteral("dark") : QByteArrayLiteral("light");
    }
};

} // namespace mebrix::host
