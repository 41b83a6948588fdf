/*
 * Holds back a window close until the app has agreed, declined to answer in time, or proved
 * absent. handleCloseEvent() opens the question and askApp() waits for the reply, while handle()
 * receives the later decision. The reply, the timer and "finishClose" all end in
 * confirmAndClose(), which marks the close as confirmed and closes the window again, so that the
 * second close event passes.
 */
#include "host/window_close_channel.h"

namespace mebrix::host {

WindowCloseChannel::WindowCloseChannel(embedding::Messenger& messenger, QWidget& window, QObject* parent)
    : QObject(parent)
    , m_messenger(messenger)
    , m_window(&window)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_pending)
            confirmAndClose();
    });
    // The handler checks this guarded pointer, so a call that arrives after destruction is
    // answered instead of touching a dead object.
    QPointer<WindowCloseChannel> self(this);
    m_messenger.setHandler(
        name(), [self](QString method, QVariant arguments) -> QCoro::Task<embedding::MethodResult> {
            if (!self)
                co_return embedding::MethodResult::notImplemented();
            co_return self->handle(method, arguments);
        });
}

WindowCloseChannel::~WindowCloseChannel()
{
    m_messenger.setHandler(name(), {});
}

bool WindowCloseChannel::handleCloseEvent()
{
    if (m_confirmed)
        return true;
    if (m_pending)
        return false;
    if (!m_messenger.peer()) {
        // Nobody to ask.
        m_confirmed = true;
        return true;
    }
    // Pending state and timer are set before asking, because the coroutine starts running at once
    // and a reply that is already there would stop the timer and settle the state.
    m_pending = true;
    m_timer.start(m_timeout);
    askApp();
    return false;
}

QCoro::Task<> WindowCloseChannel::askApp()
{
    QPointer<WindowCloseChannel> self(this);
    const embedding::MethodResult reply = co_await m_messenger.send(name(), QStringLiteral("requestClose"));
    // The channel may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!self)
        co_return;
    m_timer.stop();
    // m_pending stays true here, so further closes are ignored until "finishClose" arrives.
    if (reply.isTrue())
        co_return; // the app answers with "finishClose", however long the user takes
    confirmAndClose();
}

embedding::MethodResult WindowCloseChannel::handle(const QString& method, const QVariant& arguments)
{
    if (method != u"finishClose")
        return embedding::MethodResult::notImplemented();
    if (arguments.typeId() != QMetaType::Bool)
        return embedding::MethodResult::error(
            QStringLiteral("bad_arguments"), QStringLiteral("finishClose erwartet einen bool"));
    // Cleared for false as well: the window stays open and the next close asks afresh.
    m_pending = false;
    if (arguments.toBool() && m_window)
        confirmAndClose();
    return embedding::MethodResult::success();
}

void WindowCloseChannel::confirmAndClose()
{
    m_timer.stop();
    m_pending = false;
    // Set before the close is queued; otherwise the resulting close event would ask the app again.
    m_confirmed = true;
    // Queued, so the reply in hand goes out before the window goes.
    if (m_window)
        QMetaObject::invokeMethod(m_window, &QWidget::close, Qt::QueuedConnection);
}

} // namespace mebrix::host
