/*
 * Runs an upload as the user sees it: progress dialog, meeting, transfer, clean-up and notice.
 * runAudioUpload keeps the state of each try in an Attempt, which its send lambda fills; errors
 * from creating the meeting or sending the file are logged and become a failure value. A second
 * try follows only when the meeting named by the caller turns out to have audio. One UploadCancel
 * links the dialog with the transfer, and its flag helps decide at the end whether the run counts
 * as cancelled.
 */
#include "upload/upload_flow.h"

#include "controls/notice_dialog.h"
#include "l10n/l.h"
#include "meetings/sessions_client.h"
#include "recording/session_client.h"
#include "upload/upload_progress_dialog.h"
#include "upload/upload_progress_value.h"
#include "upload/upload_rules.h"
#include "upload/upload_texts.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace mebrix::upload {

Q_LOGGING_CATEGORY(lcUpload, "mebrix.upload", QtInfoMsg)

using l10n::L;

namespace {

QCoro::Task<QString> createForUpload(
    transport::PinnedConnection connection, std::optional<QString> projectId, QString title)
{
    auto creating
        = recording::createSession(std::move(connection), std::move(projectId), std::move(title), false);
    co_return co_await std::move(creating);
}

// Best effort: a meeting that cannot be deleted stays as an empty one.
QCoro::Task<> deleteQuietly(
    transport::PinnedConnection connection, QString meetingId, std::chrono::milliseconds timeout)
{
    // The clean-up must not change the outcome, so its errors are logged and go no further.
    try {
        const meetings::SessionsClient client(std::move(connection), timeout);
        auto deleting = client.deleteMeeting(meetingId);
        co_await std::move(deleting);
    } catch (const std::exception& e) {
        qCInfo(lcUpload) << "Leeres Meeting nicht geloescht:" << e.what();
    }
}

// One run of the flow: the meeting it uploads into and what became of it.
struct Attempt {
    // Preset from intoMeeting or filled once a meeting is created; while it is empty, send creates
    // one first.
    std::optional<QString> meetingId;
    bool created = false; // made by the flow: deleted again when the failure leaves it empty
    bool uploaded = false;
    // Empty on success, but also when a cancel stops the run before the transfer; uploaded tells
    // the two apart.
    std::optional<UploadFailure> failure;
};

} // namespace

QCoro::Task<> showUploadFailure(QWidget* screen, UploadFailure why)
{
    controls::NoticeDialogOptions notice {
        .title = uploadDialogTitle(L::active()),
        .text = uploadFailureMessage(why, L::active()),
        .buttonLabel = L::pick(u"Schließen"_s, u"Close"_s),
    };
    auto showing = controls::showNoticeDialog(screen, std::move(notice));
    co_await std::move(showing);
}

QCoro::Task<UploadOutcome> runAudioUpload(transport::PinnedConnection connection, QWidget* context,
    QString file, std::optional<QString> projectId, UploadFlowOptions options)
{
    QPointer<QWidget> screen = context;
    const QString fileName = uploadFileNameOf(file);
    auto progress = std::make_unique<UploadProgressValue>();
    // A cancel object given by the caller is reused, so its holder and the dialog stop the same
    // transfer.
    auto cancel = options.transfer.cancel ? options.transfer.cancel : std::make_shared<UploadCancel>();
    options.transfer.cancel = cancel;

    QPointer<UploadProgressDialog> dialog;
    if (screen) {
        dialog = new UploadProgressDialog(screen, options.displayName.value_or(fileName), progress.get());
        // The lambda holds its own share of the cancel object, which therefore lives at least as
        // long as this connection.
        QObject::connect(
            dialog, &UploadProgressDialog::cancelRequested, dialog, [cancel] { cancel->cancel(); });
        dialog->open();
        if (options.dialogShown)
            options.dialogShown(dialog);
    }

    const QString title = options.title.value_or(uploadTitleFrom(fileName, uploadFallbackTitle(L::active())));
    UploadProgressValue* value = progress.get();
    // A coroutine lambda reads its captures from the lambda object, so send and the locals it
    // refers to must outlive each task; both tasks are awaited within this function.
    const auto send = [&](Attempt& attempt) -> QCoro::Task<> {
        if (!attempt.meetingId) {
            try {
                auto creating = options.createMeeting ? options.createMeeting(connection, projectId, title)
                                                      : createForUpload(connection, projectId, title);
                attempt.meetingId = co_await std::move(creating);
                attempt.created = true;
            } catch (const std::exception& e) {
                qCWarning(lcUpload) << "Meeting fuer den Upload nicht angelegt:" << e.what();
                attempt.failure = UploadFailure::other;
                co_return;
            }
        }
        // A cancel during creation ends the try here with created set and uploaded false, so the
        // new meeting is deleted below.
        if (cancel->isCancelled())
            co_return;
        try {
            auto sending = uploadAudioFile(
                connection, file, [value](const UploadProgress& sent) { value->set(sent); },
                *attempt.meetingId, options.transfer);
            co_await std::move(sending);
            attempt.uploaded = true;
        } catch (const UploadException& e) {
            if (cancel->isCancelled())
                qCInfo(lcUpload) << "Upload abgebrochen";
            else
                qCWarning(lcUpload) << "Upload fehlgeschlagen:" << e.what();
            attempt.failure = e.failure();
        } catch (const std::exception& e) {
            qCWarning(lcUpload) << "Upload fehlgeschlagen:" << e.what();
            attempt.failure = UploadFailure::other;
        }
    };

    Attempt attempt;
    attempt.meetingId = options.intoMeeting;
    {
        auto first = send(attempt);
        co_await std::move(first);
    }
    // Only a meeting named by the caller leads to a second try; one that send has just created
    // does not.
    if (options.intoMeeting && attempt.failure == UploadFailure::alreadyHasAudio && !cancel->isCancelled()) {
        // The meeting got audio of its own meanwhile: the file becomes a meeting of its own.
        qCInfo(lcUpload) << "Meeting hat schon Ton; Upload in ein neues Meeting";
        value->set(std::nullopt);
        // The fresh Attempt has no meeting ID, which makes send create a meeting, and it drops the
        // failure of the first try.
        attempt = Attempt {};
        auto second = send(attempt);
        co_await std::move(second);
    }
    // A Cancel that comes after the appliance took the file changes nothing: the meeting has it.
    const bool cancelled = cancel->isCancelled() && !attempt.uploaded;

    // Success and failure both finish the dialog as accepted; a failure is reported afterwards in
    // its own notice.
    if (dialog)
        dialog->finish(cancelled ? controls::SheetOutcome::cancelled : controls::SheetOutcome::accepted);
    // Released only now, because the dialog and the progress callback were given plain pointers to
    // this value.
    progress.reset();

    if (attempt.uploaded)
        co_return UploadOutcome { attempt.meetingId, std::nullopt };
    // A meeting passed in through intoMeeting has created false and is never deleted here.
    if (attempt.created
        && (cancelled || leavesEmptyMeeting(attempt.failure.value_or(UploadFailure::other)))) {
        auto deleting = deleteQuietly(connection, *attempt.meetingId, options.deleteTimeout);
        co_await std::move(deleting);
    }
    // A cancelled run returns neither a meeting nor a failure, and shows no notice.
    if (cancelled)
        co_return UploadOutcome {};
    const UploadFailure why = attempt.failure.value_or(UploadFailure::other);
    if (screen) {
        auto showing = showUploadFailure(screen, why);
        co_await std::move(showing);
    }
    co_return UploadOutcome { std::nullopt, why };
}

} // namespace mebrix::upload
