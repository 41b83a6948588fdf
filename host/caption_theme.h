#pragma once

#include <memory>
#include <optional>

class QWindow;

namespace mebrix::host {

// Dark or light caption (title bar) of a top-level window, done the platform's way: the
// window manager's dark-mode attribute on Windows, the dark/light variant hint on X11.
class CaptionTheme {
public:
    virtual ~CaptionTheme() = default;

    // The system's choice for captions where the host must apply it itself; none leaves the
    // caption as the desktop draws it (also when the choice cannot be read).
    virtual std::optional<bool> systemPrefersDark() const = 0;

    // Marks `window` (a created top-level window) dark or light. False when the platform offers
    // no way to do it, for example under Wayland or on the offscreen platform.
    virtual bool apply(QWindow& window, bool dark) = 0;

    // The backend of the platform the host runs on.
    static std::unique_ptr<CaptionTheme> createPlatform();
};

} // namespace mebrix::host
