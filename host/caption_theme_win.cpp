/*
 * Reads the user's app theme from the registry and sets the caption colour through DWM. The two
 * are independent: the caller decides whether the system's choice reaches apply().
 */
#include "host/caption_theme.h"

#include <QWindow>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <dwmapi.h>
#include <windows.h>

namespace mebrix::host {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDKs do not name it.
constexpr DWORD kImmersiveDarkModeAttribute = 20;

class WindowsCaptionTheme final : public CaptionTheme {
public:
    std::optional<bool> systemPrefersDark() const override
    {
        DWORD value = 0;
        DWORD size = sizeof(value);
        const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER,
            L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", L"AppsUseLightTheme",
            RRF_RT_REG_DWORD, nullptr, &value, &size);
        // A missing or non-DWORD value means no known choice, not light.
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        // The registry value says "light", so 0 means dark.
        return value == 0;
    }

    bool apply(QWindow& window, bool dark) override
    {
        const HWND hwnd = reinterpret_cast<HWND>(window.winId());
        if (!hwnd)
            return false;
        // DWM expects a four-byte BOOL; a C++ bool would have the wrong size.
        const BOOL value = dark ? TRUE : FALSE;
        return SUCCEEDED(DwmSetWindowAttribute(hwnd, kImmersiveDarkModeAttribute, &value, sizeof(value)));
    }
};

} // namespace

std::unique_ptr<CaptionTheme> CaptionTheme::createPlatform()
{
    return std::make_unique<WindowsCaptionTheme>();
}

} // namespace mebrix::host
#endif
