#pragma once

#include "embedding/messenger.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>

namespace mebrix::host {

// The close protocol of the main window over "com.drovanta.mebrix/window_close".
//
// A close of the window first asks the app ("requestClose"). A reply of true means the app takes
// over (for example it asks the user whether to stop a recording) and answers later with
// "finishClose" and a bool; no time limit applies then. Any other reply closes the window, and so
// does silence: without a reply the window closes after timeout() (3000 ms). A second close while
// the question is open is ignored. Without an app on the other end the window closes at once.
class WindowCloseChannel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowCloseChannel)
public:
    static QString name() { return QStringLiteral("com.drovanta.mebrix/window_close"); }
    static constexpr std::chrono::milliseconds kDefaultTimeout { 3000 };

    // Serves "finishClose" on `messenger` (the host's end) and closes `window` with
    // QWidget::close() once a close is confirmed.
    WindowCloseChannel(embedding::Messenger& messenger, QWidget& window, QObject* parent = nullptr);
    ~WindowCloseChannel() override;

    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

    // Decides one close event of the window: true lets the window close, false keeps it open.
    bool handleCloseEvent();

    bool isPending() const { return m_pending; }
    bool isConfirmed() const { return m_confirmed; }
    bool isTimeoutRunning() const { return m_timer.isActive(); }

    embedding::MethodResult handle(const QString& method, const QVariant& arguments);

private:
    QCoro::Task<> askApp();
    void confirmAndClose();

    embedding::Messenger& m_messenger;
    QPointer<QWidget> m_window;
    QTimer m_timer;
    std::chrono::milliseconds m_timeout = kDefaultTimeout;
    bool m_pending = false; // a "requestClose" question is open
    bool m_confirmed = false; // the next close event really closes
};

} // namespace mebrix::host
