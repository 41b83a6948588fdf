#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>

namespace mebrix::embedding {
class Messenger;
struct MethodResult;
} // namespace mebrix::embedding

namespace mebrix::recording {

class RecordingSession;

// The app's side of the window close channel ("com.drovanta.mebrix/window_close"): a close of the
// window while a recording runs asks the user first. "requestClose" is answered false when idle
// (the host closes at once) and true while a recording runs; the guard then asks (`question`,
// true = stop and close), stops the recording (at most the session's exit limit, above its
// worst stop) and sends "finishClose" with the decision. When the application quits by other means,
// a running recording is stopped in a bounded local event loop.
class RecordingExitGuard final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingExitGuard)
public:
    static QString channelName() { return QStringLiteral("com.drovanta.mebrix/window_close"); }
    // The destructive confirmation of the shell in the app; a dialog stand-in in tests.
    using Question = std::function<QCoro::Task<bool>()>;

    RecordingExitGuard(RecordingSession& session, embedding::Messenger& messenger, Question question,
        QObject* parent = nullptr);
    ~RecordingExitGuard() override;

    // The app's end of the host channels, set once by the app's root; none in a test without host.
    static void setAppMessenger(embedding::Messenger* messenger);
    static embedding::Messenger* appMessenger();

    // Whether this guard is the one serving the channel (the newest alive).
    bool isCurrent() const;
    // Whether the question is open.
    bool isAsking() const { return m_asking; }

    // The reply to one call on the channel.
    QCoro::Task<embedding::MethodResult> handle(QString method);

Q_SIGNALS:
    // "finishClose" went out with this decision.
    void finished(bool close);

private:
    QCoro::Task<> askAndFinish();

    QPointer<RecordingSession> m_session;
    QPointer<embedding::Messenger> m_messenger;
    Question m_question;
    bool m_asking = false;
};

// Sends "finishClose" with `close`; every failure of that call is ignored.
void finishWindowClose(embedding::Messenger& messenger, bool close);

} // namespace mebrix::recording
