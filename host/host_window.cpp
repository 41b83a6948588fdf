#include "host/host_window.h"

#include "host/hybrid_audio_channel.h"
#include "host/window_close_channel.h"
#include "host/window_theme_channel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QWindow>

namespace mebrix::host {

HostWindow::HostWindow(
    embedding::Messenger& messenger, std::unique_ptr<CaptionTheme> captionTheme, QWidget* parent)
    : QMainWindow(parent)
    , m_captionTheme(std::move(captionTheme))
{
    setWindowTitle(QStringLiteral("Mebrix"));
    setMinimumSize(kMinimumSize);
    move(kOrigin);
    resize(kSize);
    m_themeChannel
        = std::make_unique<WindowThemeChannel>(messenger, [this](bool dark) { setCaptionOverride(dark); });
    m_closeChannel = std::make_unique<WindowCloseChannel>(messenger, *this);
    m_hybridAudioChannel = std::make_unique<HybridAudioChannel>(messenger);
}

HostWindow::~HostWindow()
{
    if (m_awaitingFirstFrame)
        qApp->removeEventFilter(this);
}

bool HostWindow::createNativeWindow()
{
    winId();
    const QWindow* handle = windowHandle();
    // The caption theme was applied on the way, by the WinIdChange event.
    return handle && handle->handle();
}

void HostWindow::showAfterFirstFrame()
{
    QTimer::singleShot(0, this, [this] {
        // Everything the app posted while building its root (layouts, polish) runs before this.
        // Rendering once offscreen loads styles, fonts and glyphs, so the frame on screen is ready
        // the moment the window appears.
        (void)grab();
        m_awaitingFirstFrame = true;
        qApp->installEventFilter(this);
        showNormal();
    });
}

bool HostWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (m_awaitingFirstFrame && event->type() == QEvent::Paint && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this) {
        m_awaitingFirstFrame = false;
        qApp->removeEventFilter(this);
        // Queued: the paint pass and its flush to the screen finish first.
        QMetaObject::invokeMethod(this, &HostWindow::firstFramePainted, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

void HostWindow::setCaptionOverride(bool dark)
{
    m_captionOverride = dark;
    applyCaptionTheme();
}

void HostWindow::applyCaptionTheme()
{
    const std::optional<bool> dark
        = m_captionOverride ? m_captionOverride : m_captionTheme->systemPrefersDark();
    if (!dark)
        return;
    QWindow* handle = windowHandle();
    if (!handle || !handle->handle())
        return; // applied when the native window is created
    m_captionTheme->apply(*handle, *dark);
}

bool HostWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ThemeChange: // the system's colours changed
    case QEvent::WinIdChange: // a new native window knows nothing of the old one's hint
        applyCaptionTheme();
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

void HostWindow::closeEvent(QCloseEvent* event)
{
    if (!m_closeChannel->handleCloseEvent()) {
        event->ignore();
        return;
    }
    event->accept();
    if (!m_closed) {
        m_closed = true;
        Q_EMIT closed();
    }
}

} // namespace mebrix::host
