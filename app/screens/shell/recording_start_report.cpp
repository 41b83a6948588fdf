/*
 * Explains to the user why a recording did not start and offers the way on.
 * showRecordingStartFailure() chooses a dialog by the outcome, awaits the answer and runs the
 * matching callback; errors end up in showRecordingStartError(). Each await gives the widget or
 * the session time to disappear, so both are held as QPointers and checked again before further
 * use.
 */
#include "screens/shell/recording_start_report.h"

#include "controls/confirm_dialog.h"
#include "controls/notice_dialog.h"
#include "friendly_errors/friendly_error.h"
#include "l10n/l.h"

#include <QWidget>

using namespace Qt::StringLiterals;
using mebrix::l10n::L;
using mebrix::recording::RecordingStartOutcome;

namespace mebrix::screens {

// The parameters are taken by value because the coroutine's frame has to keep them across the
// await; references could dangle by then.
QCoro::Task<> showRecordingStartError(QPointer<QWidget> context, std::exception_ptr error)
{
    if (!error || !context)
        co_return;
    controls::NoticeDialogOptions options;
    options.title = L::pick(u"Aufnahme nicht gestartet"_s, u"Recording did not start"_s);
    options.text = friendly_errors::friendlyError(L::active(), error, u"aufnahmestart"_s).combined();
    options.buttonLabel = L::pick(u"Schließen"_s, u"Close"_s);
    auto showing = controls::showNoticeDialog(context, options);
    co_await std::move(showing);
}

QCoro::Task<> showRecordingStartFailure(QPointer<QWidget> context, std::function<void()> backToRecording,
    std::function<void()> tryAgain, recording::RecordingStartResult result,
    QPointer<recording::RecordingSession> session)
{
    if (!context)
        co_return;
    switch (result.outcome) {
    case RecordingStartOutcome::started:
        co_return;
    case RecordingStartOutcome::alreadyRunningHere: {
        controls::ConfirmDialogOptions options;
        options.title = L::pick(u"Es läuft bereits eine Aufnahme"_s, u"A recording is already running"_s);
        options.body = L::pick(
            u"In dieser App läuft schon eine Aufnahme. Beenden Sie sie, bevor Sie eine neue starten."_s,
            u"This app is already recording. Stop it before you start another one."_s);
        options.confirmLabel = L::pick(u"Zur Aufnahme"_s, u"Go to recording"_s);
        options.cancelLabel = L::pick(u"Schließen"_s, u"Close"_s);
        auto asking = controls::showConfirmDialog(context, options);
        const auto answer = co_await std::move(asking);
        // Closing the dialog without an answer counts as no. The callback is tested too, since
        // calling an empty std::function throws.
        if (context && answer.value_or(false) && backToRecording)
            backToRecording();
        co_return;
    }
    case RecordingStartOutcome::staleOnDevice: {
        controls::ConfirmDialogOptions options;
        options.title = L::pick(u"Es läuft bereits eine Aufnahme"_s, u"A recording is already running"_s);
        options.body
            = L::pick(u"Auf diesem Gerät läuft bereits eine Aufnahme. Bitte warten Sie, bis sie beendet ist."
                      u"\n\nIst eine frühere Aufnahme hängen geblieben, können Sie sie hier beenden."_s,
                u"This device is already recording. Please wait until it has finished.\n\nIf an earlier "
                u"recording got "
                u"stuck, you can stop it here."_s);
        options.confirmLabel = L::pick(u"Vorherige Aufnahme beenden"_s, u"Stop the previous recording"_s);
        options.cancelLabel = L::pick(u"Schließen"_s, u"Close"_s);
        options.destructive = true;
        auto asking = controls::showConfirmDialog(context, options);
        const auto answer = co_await std::move(asking);
        // Clearing goes through the session, so its end stops this path just as a refusal does.
        if (!context || !session || !answer.value_or(false))
            co_return;
        auto clearing = session->clearStale();
        const bool cleared = co_await std::move(clearing);
        // Clearing can take a while, so the context is checked a second time before a callback or
        // another dialog uses it.
        if (!context)
            co_return;
        if (cleared) {
            // tryAgain() needs no session. Only the error branch reads from it, and so checks the
            // pointer again.
            if (tryAgain)
                tryAgain();
        } else if (session) {
            // If the session holds no error, this shows nothing.
            auto reporting = showRecordingStartError(context, session->error());
            co_await std::move(reporting);
        }
        co_return;
    }
    case RecordingStartOutcome::failed: {
        // The result is a copy in this coroutine's frame, so its error stays valid while the
        // notice is open.
        auto reporting = showRecordingStartError(context, result.error);
        co_await std::move(reporting);
        co_return;
    }
    }
}

} // namespace mebrix::screens
