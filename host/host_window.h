#pragma once

#include "host/caption_theme.h"

#include <QMainWindow>
#include <memory>
#include <optional>

namespace mebrix::embedding {
class Messenger;
}

namespace mebrix::host {

class HybridAudioChannel;
class WindowCloseChannel;
class WindowThemeChannel;

// The host's one top-level window: title "Mebrix", 1280 × 720 at (10, 10), never smaller than
// 1000 × 600 (logical pixels; Qt scales them by the screen's DPI). It serves the window theme and
// window close channels on the host's end of the messenger, and the app builds its root into it.
class HostWindow final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostWindow)
public:
    static constexpr QPoint kOrigin { 10, 10 };
    static constexpr QSize kSize { 1280, 720 };
    static constexpr QSize kMinimumSize { 1000, 600 };

    // `messenger` is the host's end; it must outlive the window.
    explicit HostWindow(embedding::Messenger& messenger,
        std::unique_ptr<CaptionTheme> captionTheme = CaptionTheme::createPlatform(),
        QWidget* parent = nullptr);
    ~HostWindow() override;

    // Creates the native window (still hidden) and applies the caption theme. False when the
    // platform gives no window.
    bool createNativeWindow();

    // Paints the first frame offscreen on the next turn of the event loop, then shows the window:
    // it appears with its content instead of a blank frame. firstFramePainted() follows the first
    // paint on screen.
    void showAfterFirstFrame();

    // The caption override set by "setDark"; it wins over the system's choice from then on.
    void setCaptionOverride(bool dark);
    std::optional<bool> captionOverride() const { return m_captionOverride; }

    WindowCloseChannel& closeChannel() const { return *m_closeChannel; }

Q_SIGNALS:
    void firstFramePainted();
    // The window accepted a close; the host ends the process on it.
    void closed();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void applyCaptionTheme();

    std::unique_ptr<CaptionTheme> m_captionTheme;
    std::optional<bool> m_captionOverride;
    std::unique_ptr<WindowThemeChannel> m_themeChannel;
    std::unique_ptr<WindowCloseChannel> m_closeChannel;
    std::unique_ptr<HybridAudioChannel> m_hybridAudioChannel;
    bool m_awaitingFirstFrame = false;
    bool m_closed = false;
};

} // namespace mebrix::host
