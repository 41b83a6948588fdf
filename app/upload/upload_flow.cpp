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
    try {
        const meetings::SessionsClient client(std::move(connection), timeout);
        auto deleting = client.deleteMeeting(meetingId);
        co_await std::move(deleting);
    } catch (const std::exception& e) {
        qCInfo(lcUpload) << "Leeres Meeting nicht geloescht:" << e.what();
    }
}

} // namespace

QCoro::Task<UploadOutcome> runAudioUpload(transport::PinnedConnection connection, QWidget* context,
    QString file, std::optional<QString> projectId, UploadFlowOptions options)
{
    QPointer<QWidget> screen = context;
    const QString fileName = uploadFileNameOf(file);
    auto progress = std::make_unique<UploadProgressValue>();
    auto cancel = options.transfer.cancel ? options.transfer.cancel : std::make_shared<UploadCancel>();
    options.transfer.cancel = cancel;

    QPointer<UploadProgressDialog> dialog;
    if (screen) {
        dialog = new UploadProgressDialog(screen, fileName, progress.get());
        QObject::connect(
            dialog, &UploadProgressDialog::cancelRequested, dialog, [cancel] { cancel->cancel(); });
        dialog->open();
        if (options.dialogShown)
            options.dialogShown(dialog);
    }

    const QString title = uploadTitleFrom(fileName, uploadFallbackTitle(L::active()));
    std::optional<QString> meetingId;
    std::optional<UploadFailure> failure;
    bool uploaded = false;
    try {
        auto creating = options.createMeeting ? options.createMeeting(connection, projectId, title)
                                              : createForUpload(connection, projectId, title);
        meetingId = co_await std::move(creating);
    } catch (const std::exception& e) {
        qCWarning(lcUpload) << "Meeting fuer den Upload nicht angelegt:" << e.what();
        failure = UploadFailure::other;
    }
    if (meetingId && !cancel->isCancelled()) {
        UploadProgressValue* value = progress.get();
        try {
            auto sending = uploadAudioFile(
                connection, file, [value](const UploadProgress& sent) { value->set(sent); }, *meetingId,
                options.transfer);
            co_await std::move(sending);
            uploaded = true;
        } catch (const UploadException& e) {
            if (cancel->isCancelled())
                qCInfo(lcUpload) << "Upload abgebrochen";
            else
                qCWarning(lcUpload) << "Upload fehlgeschlagen:" << e.what();
            failure = e.failure();
        } catch (const std::exception& e) {
            qCWarning(lcUpload) << "Upload fehlgeschlagen:" << e.what();
            failure = UploadFailure::other;
        }
    }
    // A Cancel that comes after the appliance took the file changes nothing: the meeting has it.
    const bool cancelled = cancel->isCancelled() && !uploaded;

    if (dialog)
        dialog->finish(cancelled ? controls::SheetOutcome::cancelled : controls::SheetOutcome::accepted);
    progress.reset();

    if (uploaded)
        co_return UploadOutcome { meetingId, std::nullopt };
    if (meetingId && (cancelled || leavesEmptyMeeting(failure.value_or(UploadFailure::other)))) {
        auto deleting = deleteQuietly(connection, *meetingId, options.deleteTimeout);
        co_await std::move(deleting);
    }
    if (cancelled)
        co_return UploadOutcome {};
    const UploadFailure why = failure.value_or(UploadFailure::other);
    if (screen) {
        controls::NoticeDialogOptions notice {
            .title = uploadDialogTitle(L::active()),
            .text = uploadFailureMessage(why, L::active()),
            .buttonLabel = L::pick(u"Schließen"_s, u"Close"_s),
        };
        auto showing = controls::showNoticeDialog(screen, std::move(notice));
        co_await std::move(showing);
    }
    co_return UploadOutcome { std::nullopt, why };
}

} // namespace mebrix::upload
