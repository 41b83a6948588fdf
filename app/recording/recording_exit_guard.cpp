/*
 * Holds back the closing of the window while a recording is active. A "requestClose" message is
 * answered at once, with true when a question to the user has been started; the decision follows
 * later as a "finishClose" message. Only the most recently created guard starts such questions. If
 * the application quits by another route, the guard stops the recording in a blocking call.
 */
#include "recording/recording_exit_guard.h"

#include "embedding/method_channel.h"
#include "recording/recording_session.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace mebrix::recording {

namespace {

// The QPointer turns null by itself when the guard is destroyed, so it cannot dangle.
QPointer<RecordingExitGuard>& currentGuard()
{
    static QPointer<RecordingExitGuard> guard;
    return guard;
}

QPointer<embedding::Messenger>& appMessengerSlot()
{
    static QPointer<embedding::Messenger> messenger;
    return messenger;
}

} // namespace

void RecordingExitGuard::setAppMessenger(embedding::Messenger* messenger)
{
    appMessengerSlot() = messenger;
}

embedding::Messenger* RecordingExitGuard::appMessenger()
{
    return appMessengerSlot().data();
}

void finishWindowClose(embedding::Messenger& messenger, bool close)
{
    embedding::MethodChannel(messenger, RecordingExitGuard::channelName())
        .invokeMethod(u"finishClose"_s, close, &messenger, [](const embedding::MethodResult&) {});
}

RecordingExitGuard::RecordingExitGuard(
    RecordingSession& session, embedding::Messenger& messenger, Question question, QObject* parent)
    : QObject(parent)
    , m_session(&session)
    , m_messenger(&messenger)
    , m_question(std::move(question))
{
    // A newer guard takes over from an older one, which may live on but no longer counts as
    // current.
    currentGuard() = this;
    QPointer<RecordingExitGuard> self(this);
    embedding::MethodChannel(messenger, channelName())
        .setMethodCallHandler([self](QString method, QVariant) -> QCoro::Task<embedding::MethodResult> {
            // The handler can outlive the guard, hence the check through a QPointer rather than a
            // captured this.
            if (!self)
                co_return embedding::MethodResult::success(false);
            auto handling = self->handle(std::move(method));
            co_return co_await std::move(handling);
        });
    // Leaving by other means (the desktop session ends): the recording is stopped, not left open
    // on the appliance.
    if (auto* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            // The application's event loop has ended: a stop started now would never resume. It runs
            // in a local loop instead, bounded; what it cannot finish stays pending on this computer.
            if (m_session && m_session->phase() != RecordingPhase::idle)
                m_session->stopBlocking();
        });
    }
}

RecordingExitGuard::~RecordingExitGuard()
{
    // An older guard destroyed after its successor was created must leave the channel alone, or it
    // would remove the successor's handler.
    if (currentGuard() == this || currentGuard().isNull()) {
        currentGuard() = nullptr;
        if (m_messenger)
            embedding::MethodChannel(*m_messenger, channelName()).setMethodCallHandler({});
    }
}

bool RecordingExitGuard::isCurrent() const
{
    return currentGuard() == this;
}

QCoro::Task<embedding::MethodResult> RecordingExitGuard::handle(QString method)
{
    if (method != u"requestClose"_s)
        co_return embedding::MethodResult::error(
            u"unimplemented"_s, u"Unbekannte Nachricht auf dem Schliesskanal: "_s + method);
    // m_asking keeps a second request from opening another question while one is pending.
    if (isCurrent() && m_session && m_session->isActive() && !m_asking) {
        // The task is deliberately not awaited: a QCoro task starts immediately and runs on after
        // its handle is dropped, so the reply need not wait for the user.
        askAndFinish(); // answered later with "finishClose"
        co_return embedding::MethodResult::success(true);
    }
    co_return embedding::MethodResult::success(false);
}

QCoro::Task<> RecordingExitGuard::askAndFinish()
{
    QPointer<RecordingExitGuard> self(this);
    m_asking = true;
    // With no session left there is nothing to ask about, so the window may close.
    ExitAnswer answer = ExitAnswer::exit;
    if (m_session) {
        auto asking = m_session->handleExitRequest(m_question);
        answer = co_await std::move(asking);
    }
    // The guard may have been destroyed during the wait. From here on members are touched, so the
    // coroutine ends without sending "finishClose".
    if (!self)
        co_return;
    m_asking = false;
    const bool close = answer == ExitAnswer::exit;
    if (m_messenger)
        finishWindowClose(*m_messenger, close);
    // Comes last, so a slot that deletes the guard does no harm to this coroutine.
    Q_EMIT finished(close);
}

} // namespace mebrix::recording
