/*
 * Keeps one recording session for the widgets below a root and ties it to the question asked on
 * closing the app. The constructor starts the repair and sweeping of local copies, while the
 * session itself waits for the first session() call. startRecording() reads the stored settings,
 * awaits the session's start and hands a failure to the start dialogs. dispose() takes everything
 * down in dependency order and also runs from the destructor.
 */
#include "screens/shell/recording_scope.h"

#include "controls/confirm_dialog.h"
#include "l10n/l.h"
#include "recording/kept_copy_sweeper.h"
#include "recording/kept_recordings.h"
#include "recording/recording_exit_guard.h"
#include "screens/shell/nearest_scope.h"
#include "screens/shell/recording_start_report.h"
#include "settings/setting_enums.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"
#include "system_audio/hybrid_mic_capture.h"

#include <QWidget>

using namespace Qt::StringLiterals;
using mebrix::l10n::L;

namespace mebrix::screens {

RecordingScope::RecordingScope(QWidget* root, transport::PinnedConnection connection, QString user)
    : QObject(root)
    , m_root(root)
    , m_connection(std::move(connection))
    , m_user(std::move(user))
{
    setObjectName(u"recordingScope"_s);
    // Copies an earlier run could not finish become readable; until then they count as being
    // written, so nothing offers or uploads them. The disk work runs off this thread.
    recording::KeptRecordings(keptOwner()).recoverInterruptedOffThread();
    // keptOwner() reads m_connection and m_user, so both have to be initialised before this body
    // runs.
    m_sweeper
        = std::make_unique<recording::KeptCopySweeper>(m_connection, recording::KeptRecordings(keptOwner()));
}

RecordingScope::~RecordingScope()
{
    dispose();
}

RecordingScope* RecordingScope::find(const QWidget* context)
{
    return nearestScope<RecordingScope>(context);
}

// Looking the session up this way also makes it. To look without that effect, use find() and then
// existingSession().
recording::RecordingSession* RecordingScope::maybeOf(const QWidget* context)
{
    RecordingScope* scope = find(context);
    return scope ? scope->session() : nullptr;
}

recording::RecordingSession* RecordingScope::session()
{
    // A factory set after this point has no effect on the session already made.
    if (!m_session) {
        if (m_sessionFactory) {
            m_session = m_sessionFactory(m_connection);
        } else {
            auto dependencies = recording::RecordingSession::Dependencies::defaults();
            dependencies.keptUser = m_user;
            m_session = std::make_unique<recording::RecordingSession>(
                m_connection, nullptr, std::move(dependencies));
        }
        // Connected before anyone else gets the pointer, so no change of the session goes by
        // without being passed on.
        connect(m_session.get(), &recording::RecordingSession::changed, this, &RecordingScope::changed);
        if (embedding::Messenger* messenger = recording::RecordingExitGuard::appMessenger()) {
            // With the host at hand, a recording may take the computer's own playback too (the
            // setting is read at every start).
            if (!m_sessionFactory)
                m_session->setCaptureFactory(system_audio::recordingCaptureFactory(*messenger));
            // The guard's callback holds a QPointer, not this scope: if the root is gone when the
            // question comes, the anchor is null and the answer is yes without a dialog.
            QPointer<QWidget> anchor = m_root;
            m_guard = std::make_unique<recording::RecordingExitGuard>(
                *m_session, *messenger, [anchor] { return askToStopRecordingAndClose(anchor); });
        }
        // Emitted last, so receivers find exitGuard() set where there is a messenger, and a
        // session() call from a receiver returns this same session.
        Q_EMIT sessionCreated(m_session.get());
    }
    return m_session.get();
}

QCoro::Task<recording::RecordingStartResult> RecordingScope::startRecording(
    std::optional<QString> projectId, std::function<void()> backToRecording, std::function<void()> tryAgain)
{
    // The scope can be destroyed while the start is awaited, so members are touched afterwards
    // only once this pointer has been checked.
    QPointer<RecordingScope> self(this);
    // Without a settings service the start uses "de" and no particular microphone.
    QString language = u"de"_s;
    std::optional<QString> deviceId;
    if (settings::SettingsService* service = settings::SettingsScope::maybeOf()) {
        language = settings::code(service->transcriptLanguage());
        deviceId = service->microphoneId();
    }
    QPointer<recording::RecordingSession> session = this->session();
    auto starting = session->start(language, L::pick(u"Unbenannt"_s, u"Untitled"_s), deviceId, projectId);
    const recording::RecordingStartResult result = co_await std::move(starting);
    // With the scope or the session gone there is nothing to report on, but the caller still gets
    // the result.
    if (!self || !session)
        co_return result;
    if (result.outcome != recording::RecordingStartOutcome::started) {
        // Not awaited: the caller gets its result while the dialog may still be open.
        showRecordingStartFailure(m_root, std::move(backToRecording), std::move(tryAgain), result, session);
    }
    co_return result;
}

void RecordingScope::dispose()
{
    m_sweeper.reset();
    // The guard was built on a reference to the session, so it goes before the session does. Each
    // step copes with a null pointer, which lets the destructor run this again after an explicit
    // call.
    m_guard.reset();
    if (m_session) {
        m_session->dispose();
        m_session.reset();
    }
}

QCoro::Task<bool> askToStopRecordingAndClose(QPointer<QWidget> anchor)
{
    // With no widget to ask on, closing goes ahead unasked.
    if (!anchor)
        co_return true;
    controls::ConfirmDialogOptions options;
    options.title = L::pick(u"Aufnahme läuft noch"_s, u"A recording is still running"_s);
    options.body
        = L::pick(u"Eine Aufnahme läuft noch. Wenn Sie schließen, schließt Mebrix die Aufnahme erst ab: "
                  "Der Rest wird an das Gerät gesendet, das kann gut eine Minute dauern. Was dabei nicht "
                  "ankommt, bleibt auf diesem Computer."_s,
            u"A recording is still running. If you close the app, Mebrix first finishes the recording: the "
            "rest is sent to the device, which can take a little over a minute. Whatever does not arrive "
            "stays on "
            "this computer."_s);
    options.confirmLabel = L::pick(u"Beenden und schließen"_s, u"Stop and close"_s);
    options.cancelLabel = L::pick(u"Abbrechen"_s, u"Cancel"_s);
    options.destructive = true;
    auto asking = controls::showConfirmDialog(anchor, options);
    const auto answer = co_await std::move(asking);
    // A dialog that ends without an answer counts as "Cancel".
    co_return answer.value_or(false);
}

} // namespace mebrix::screens
