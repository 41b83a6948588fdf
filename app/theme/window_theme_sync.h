#pragma once

#include <QObject>
#include <QPointer>
#include <optional>

namespace mebrix::embedding {
class Messenger;
}

namespace mebrix::theme {

inline constexpr auto kWindowThemeChannel = "com.drovanta.mebrix/window_theme";

// Asks the host to draw the window caption dark or light ("setDark" with a bool). Fire and forget:
// a missing host, a missing handler or an error reply changes nothing for the user.
void applyWindowCaptionTheme(embedding::Messenger& messenger, bool dark);

// Keeps the host window's caption in step with the theme the app shows: tells the host only when
// the brightness differs from the last one it was told.
class WindowThemeSync final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowThemeSync)
public:
    explicit WindowThemeSync(embedding::Messenger& messenger, QObject* parent = nullptr);

    // Called on every rebuild of the app content with the brightness it now shows.
    void sync(bool dark);

    std::optional<bool> lastSent() const { return m_last; }

private:
    QPointer<embedding::Messenger> m_messenger;
    std::optional<bool> m_last;
};

} // namespace mebrix::theme
