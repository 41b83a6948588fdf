#pragma once

#include "recording/kept_recordings.h"
#include "recording/recording_session.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace mebrix::recording {
class KeptCopySweeper;
class RecordingExitGuard;
}

namespace mebrix::screens {

// The shell's one recording session for everything below it, with the exit guard around it. The
// session is made on first use (a shell that never records opens no microphone); every change of
// the session is passed on as `changed`, so dependants rebuild. At sign-in the local copies left
// unfinished by an earlier run are repaired, and those the appliance proves it holds are swept
// (KeptCopySweeper).
class RecordingScope final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingScope)
public:
    // `user`: the signed-in account, whose local copies this scope repairs, sweeps and writes.
    RecordingScope(QWidget* root, transport::PinnedConnection connection, QString user);
    ~RecordingScope() override;

    // The nearest scope around `context`, or null.
    static RecordingScope* find(const QWidget* context);
    // The session of the nearest scope (made now if needed); null outside a shell.
    static recording::RecordingSession* maybeOf(const QWidget* context);

    recording::RecordingSession* session();
    // How the session is made (tests give it a scripted capture); before the first session() only.
    using SessionFactory
        = std::function<std::unique_ptr<recording::RecordingSession>(transport::PinnedConnection)>;
    void setSessionFactory(SessionFactory factory) { m_sessionFactory = std::move(factory); }
    // The session if it exists, without making one.
    recording::RecordingSession* existingSession() const { return m_session.get(); }
    recording::RecordingExitGuard* exitGuard() const { return m_guard.get(); }
    // Whose local copies are seen here: the signed-in account on the connected appliance.
    recording::KeptOwner keptOwner() const { return recording::KeptOwner::of(m_connection, m_user); }

    // Starts a recording with the stored transcript language and microphone and the default
    // title; a failure is reported with the start dialogs. `tryAgain` runs after a stale
    // recording was cleared.
    QCoro::Task<recording::RecordingStartResult> startRecording(std::optional<QString> projectId,
        std::function<void()> backToRecording, std::function<void()> tryAgain);

    // Ends the session for good (sign-out): stops a running recording, no further notifications.
    void dispose();

Q_SIGNALS:
    void changed();
    void sessionCreated(mebrix::recording::RecordingSession* session);

private:
    QPointer<QWidget> m_root;
    transport::PinnedConnection m_connection;
    QString m_user;
    SessionFactory m_sessionFactory;
    std::unique_ptr<recording::RecordingSession> m_session;
    std::unique_ptr<recording::RecordingExitGuard> m_guard;
    std::unique_ptr<recording::KeptCopySweeper> m_sweeper;
};

// The question of the exit guard: a destructive confirmation anchored at `anchor`.
QCoro::Task<bool> askToStopRecordingAndClose(QPointer<QWidget> anchor);

} // namespace mebrix::screens
