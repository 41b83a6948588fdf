// The main journey through the real app: the root from app/core with its launch gate, on the
// offscreen platform, signed in against the appliance emulator over real TLS with the pin and the
// sign-in in the real Secret Service (scripts/with-test-services). Speech from espeak-ng plays into
// the test sound server's virtual microphone while the user records a meeting in a project; the
// live bar and transcript follow it; after the stop the meeting is processed on the device and its
// transcript and summary arrive by themselves; the recording plays with the transcript following;
// a citation jumps to its row; rename, move, share and delete each reach the device.
//
// Everything the user does goes through the keyboard, the menu and the dialogs; the emulator's
// control interface only sets the processing pace and reads back what the device holds.
//
// Runs in its own network namespace (the app's search never reaches a real network). Settings and
// app data live in a temporary folder; the app's records in the keyring are removed before and
// after. Screenshots of the steps go to $MEBRIX_E2E_SCREENSHOTS or to e2e-screenshots/.
#include "e2e_app.h"
#include "support/coro_test.h"
#include "support/emulator.h"

#include "controls/app_button.h"
#include "controls/app_text_field.h"
#include "controls/confirm_dialog.h"
#include "controls/modal_sheet.h"
#include "controls/searchable_select_dialog.h"
#include "controls/text_input_dialog.h"
#include "core/run_app.h"
#include "core/theme_transition.h"
#include "embedding/messenger.h"
#include "meetings/audio_players_engine.h"
#include "meetings/transcript_fragment.h"
#include "recording/recording_client.h"
#include "recording/recording_session.h"
#include "screens/launch_gate.h"
#include "screens/meeting_detail/audio_card.h"
#include "screens/meeting_detail/kept_copy_notice.h"
#include "screens/meeting_detail/meeting_actions.h"
#include "screens/meeting_detail/meeting_detail_screen.h"
#include "screens/meeting_detail/share_dialog.h"
#include "screens/meeting_detail/stage_card.h"
#include "screens/meeting_detail/summary_panel.h"
#include "screens/meeting_detail/transcript_model.h"
#include "screens/meeting_detail/transcript_view.h"
#include "screens/onboarding/login_body.h"
#include "screens/onboarding/manual_body.h"
#include "screens/onboarding/no_device_body.h"
#include "screens/onboarding/onboarding_screen.h"
#include "screens/recording/live_recording_bar.h"
#include "screens/recording/live_recording_view.h"
#include "screens/recording/live_transcript_view.h"
#include "screens/recording/microphone_picker.h"
#include "screens/recording/recording_project_picker.h"
#include "screens/recording/recording_start_dialog.h"
#include "screens/shell/app_shell.h"
#include "screens/shell/app_sidebar.h"
#include "screens/shell/kept_recordings_banner.h"
#include "screens/shell/meeting_row.h"
#include "screens/shell/recording_scope.h"
#include "screens/shell/shell_areas.h"
#include "screens/shell/sidebar_meetings.h"
#include "settings/preferences_store.h"
#include "settings/process_flags.h"
#include "settings/settings_service.h"
#include "trust/secure_storage_adapter.h"
#include "trust/secure_trust_store.h"
#include "trust/storage_keys.h"
#include "widgets/audio_player_bar.h"
#include "widgets/elided_label.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <unistd.h>

using namespace mebrix;
using namespace mebrix::screens;
using mebrix::testing::Emulator;
using mebrix::testing::run;
using namespace mebrix::testing::e2e;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

bool runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Tabs (at most `limit` times) until `target` has the focus.
bool tabTo(QWidget* target, int limit = 16)
{
    for (int i = 0; i < limit && QApplication::focusWidget() != target; ++i)
        press(Qt::Key_Tab);
    return QApplication::focusWidget() == target;
}

// The title the sidebar's list shows for a meeting, or none when it is not listed.
std::optional<QString> sidebarTitle(AppShell* shell, const QString& meetingId)
{
    for (const meetings::Meeting& meeting : shell->sidebar()->meetingList()->meetings())
        if (meeting.id == meetingId)
            return meeting.title;
    return std::nullopt;
}

// Whether the sidebar's row of a meeting shows the running recording's dot.
bool sidebarShowsLive(AppShell* shell, const QString& meetingId)
{
    for (MeetingRow* row : shell->sidebar()->meetingList()->rows())
        if (row->meeting().id == meetingId)
            return row->dotLook().live;
    return false;
}

// The meeting's screen once it shows the running recording; null until then.
MeetingDetailScreen* liveScreen(AppShell* shell, const QString& meetingId)
{
    auto* page = qobject_cast<MeetingDetailPage*>(shell->detailPage());
    MeetingDetailScreen* screen = page ? page->screen() : nullptr;
    return screen && screen->meeting().id == meetingId && screen->isRecordingLive() ? screen : nullptr;
}

template <typename T> T* topSheetOf(QWidget* window)
{
    return qobject_cast<T*>(controls::ModalSheet::topSheet(window));
}

// Opens the actions menu by keyboard and clicks the entry of `action` in the popup, as a user
// does. The menu runs its own event loop; the click happens inside it.
bool chooseFromMenu(MeetingActionsMenu* button, MeetingAction action)
{
    bool clicked = false;
    int attempts = 0;
    std::function<void()> pick = [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) {
            if (++attempts < 200)
                QTimer::singleShot(25, pick);
            return;
        }
        for (QAction* entry : menu->actions()) {
            if (entry->data().toInt() == int(action) && entry->isEnabled()) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
                clicked = true;
                break;
            }
        }
        if (menu->isVisible())
            menu->close();
    };
    QTimer::singleShot(0, pick);
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    // The offscreen platform does not hand the activation back to the window when a popup closes,
    // as desktop platforms do.
    QApplication::setActiveWindow(button->window());
    return clicked;
}

} // namespace

class TestMainJourney : public QObject {
    Q_OBJECT

    std::unique_ptr<Emulator> m_emulator;
    QTemporaryDir m_dir;
    QString m_shots;
    int m_shot = 0;

    void shoot(AppRun& app, const QString& step)
    {
        QTRY_VERIFY(app.window.findChildren<core::ThemeTransition*>().isEmpty());
        const QString file
            = u"%1/journey-%2-%3.png"_s.arg(m_shots).arg(++m_shot, 2, 10, QChar(u'0')).arg(step);
        QVERIFY2(app.window.grab().save(file), qPrintable(file));
    }

    QJsonObject deviceMeeting(const QString& id)
    {
        const auto reply = m_emulator->control("GET", u"/content/meetings/"_s + id);
        return reply.status == 200 ? reply.body.toObject() : QJsonObject();
    }

    // Signed in: by hand on a first start, or straight to the shell with the stored sign-in.
    void reachShell(AppRun& app)
    {
        QTRY_VERIFY(app.gate());
        LaunchGate* gate = app.gate();
        QTRY_VERIFY_WITH_TIMEOUT(gate->view() != LaunchGate::View::splash, 15000);
        if (gate->view() == LaunchGate::View::onboarding)
            signIn(app, *m_emulator);
        QTRY_COMPARE_WITH_TIMEOUT(gate->view(), LaunchGate::View::shell, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(gate->shell()->isBuilt(), 15000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
            || qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP(
                "needs the Secret Service and the test sound server: run through scripts/with-test-services");
        if (qEnvironmentVariableIsEmpty(isolatedVariable))
            QSKIP("No private network namespace (needs root and unshare): the app's search must not reach a "
                  "real network.");
        m_shots = screenshotDir();
        wipeTrustRecords();
        m_emulator = std::make_unique<Emulator>();
        QVERIFY2(m_emulator->start(), qPrintable(m_emulator->error()));
        // Five sentences with clear pauses: the device hears each as one fragment.
        QVERIFY(runTool(u"espeak-ng"_s,
            { u"-m"_s, u"-v"_s, u"de"_s, u"-w"_s, m_dir.filePath(u"speech.wav"_s),
                u"<speak>Guten Morgen zusammen.<break time=\"900ms\"/>Wir sprechen heute über den "
                u"Zeitplan.<break time=\"900ms\"/>Das Budget ist freigegeben.<break time=\"900ms\"/>Lukas "
                u"schreibt das Protokoll.<break time=\"900ms\"/>Bis nächste Woche.</speak>"_s }));
        // Plain microphone recordings (the hybrid path has its own tests).
        run(settings::PreferencesStore::open()->write(QString(settings::keys::systemAudio), u"0"_s));
    }

    void cleanupTestCase()
    {
        if (m_emulator)
            wipeTrustRecords();
        m_emulator.reset();
    }

    void recordProcessPlayAndManageAMeeting()
    {
        // The processing pace is slow enough that each stage is seen, and sped up once it was.
        m_emulator->control("POST", u"/processing"_s, QJsonObject { { u"stage_seconds"_s, 3 } });
        AppRun app({ 1280, 800 });
        signIn(app, *m_emulator);
        AppShell* shell = app.gate()->shell();
        QWidget* window = &app.window;
        QCOMPARE(settings::ProcessFlags::systemAudioOn(), false);

        // ---- New recording, by keyboard: project chosen by typing, then start.
        const knowledge::Project* first = nullptr;
        shell->sidebar()->newRecordingButton()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Return);
        RecordingStartDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = topSheetOf<RecordingStartDialog>(window)));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->projectPicker()->isLoaded(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->microphonePicker()->isLoaded(), 15000);
        QVERIFY(!dialog->systemAudioSwitch()->isChecked());
        for (const knowledge::Project& project : dialog->projectPicker()->projects())
            if (project.id == u"prj-kundenportal"_s)
                first = &project;
        QVERIFY(first);
        const knowledge::Project recordedIn = *first;
        QTRY_COMPARE(QApplication::focusWidget(), dialog->microphonePicker()->dropdown());
        QVERIFY(tabTo(dialog->projectPicker()->field()));
        press(Qt::Key_Space);
        controls::SearchableSelectDialog* select = nullptr;
        QTRY_VERIFY((select = topSheetOf<controls::SearchableSelectDialog>(window)));
        typeText(recordedIn.name);
        QTRY_COMPARE(select->visibleValues().value(0), recordedIn.id);
        press(Qt::Key_Return);
        QTRY_COMPARE(dialog->projectId(), std::optional<QString>(recordedIn.id));
        QTRY_COMPARE(dialog->projectPicker()->field()->currentText(), recordedIn.name);
        shoot(app, u"start-dialog"_s);
        QVERIFY(tabTo(dialog->startButton()));
        press(Qt::Key_Return);

        // ---- Live: the meeting opens with the live bar; speech on the microphone.
        QTRY_VERIFY_WITH_TIMEOUT(shell->recordingScope()->existingSession(), 10000);
        recording::RecordingSession* session = shell->recordingScope()->existingSession();
        QTRY_VERIFY_WITH_TIMEOUT(session->sessionId().has_value(), 15000);
        const QString meetingId = *session->sessionId();
        MeetingDetailScreen* screen = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((screen = liveScreen(shell, meetingId)), 15000);
        QCOMPARE(session->phase(), recording::RecordingPhase::recording);
        QCOMPARE(deviceMeeting(meetingId).value(u"project_id"_s).toString(), recordedIn.id);
        QTRY_VERIFY_WITH_TIMEOUT(sidebarTitle(shell, meetingId), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(sidebarShowsLive(shell, meetingId), 10000);
        LiveRecordingBar* bar = screen->liveView()->bar();
        LiveTranscriptView* live = screen->liveView()->transcript();
        QVERIFY(bar->isVisible());
        QVERIFY(bar->pauseButton()->isHidden()); // microphone only
        QVERIFY(live->isEmptyShown());
        // First microphone data takes up to ~1.7 s here: wait for it, not for a fixed time.
        QTRY_VERIFY_WITH_TIMEOUT(session->client() && session->client()->sentBytes() > 0, 15000);
        QProcess player;
        player.start(
            u"paplay"_s, { u"--latency-msec=30"_s, u"--device=micfeed"_s, m_dir.filePath(u"speech.wav"_s) });
        QVERIFY(player.waitForStarted());
        // The clock runs and the transcript grows while the speech plays.
        QTRY_VERIFY_WITH_TIMEOUT(live->entryCount() >= 1, 30000);
        const QString clockAtFirst = bar->clockLabel()->text();
        QVERIFY(!live->isEmptyShown());
        QTRY_VERIFY_WITH_TIMEOUT(live->entryCount() >= 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(player.state() == QProcess::NotRunning, 60000);
        QCOMPARE(player.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(live->entryCount() >= 4, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(bar->clockLabel()->text() > clockAtFirst, 5000);
        QVERIFY2(bar->clockLabel()->text() >= u"00:08"_s, qPrintable(bar->clockLabel()->text()));
        QCOMPARE(bar->stateLabel()->text(), u"Aufnahme läuft"_s);
        QVERIFY(bar->errorCard()->isHidden());
        shoot(app, u"live"_s);

        // ---- Stop through the live bar: the meeting shows its processing stage.
        bar->stopButton()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(session->phase(), recording::RecordingPhase::idle, 20000);
        QVERIFY(!session->error());
        QTRY_VERIFY(!screen->isRecordingLive());
        QTRY_VERIFY(!sidebarShowsLive(shell, meetingId));
        const int heard = int(session->fragments().size());
        QVERIFY2(heard >= 4, qPrintable(QString::number(heard)));
        // Held in its stage once the device works on it, so the 5-second poll surely sees it (a
        // loaded machine may only look once it summarises).
        QString stage;
        QTRY_VERIFY_WITH_TIMEOUT(
            (stage = deviceMeeting(meetingId).value(u"stage"_s).toString()) == u"transcribing"_s
                || stage == u"summarizing"_s,
            30000);
        m_emulator->control("POST", u"/processing"_s, QJsonObject { { u"stage_seconds"_s, u"hang"_s } });
        stage = deviceMeeting(meetingId).value(u"stage"_s).toString();
        QTRY_VERIFY_WITH_TIMEOUT(screen->stageCard()->isVisibleTo(screen), 20000);
        QTRY_VERIFY(screen->meeting().isProcessing());
        if (stage == u"transcribing"_s)
            QTRY_COMPARE(screen->stageCard()->headline()->text(), u"Transkript wird erstellt"_s);
        QVERIFY(!screen->stageCard()->headline()->text().isEmpty());
        shoot(app, u"processing"_s);

        // ---- The device finishes: transcript and summary arrive without a click.
        m_emulator->control("POST", u"/processing"_s, QJsonObject { { u"stage_seconds"_s, 0.3 } });
        QTRY_COMPARE_WITH_TIMEOUT(
            deviceMeeting(meetingId).value(u"status"_s).toString(), u"completed"_s, 30000);
        TranscriptView* list = screen->transcriptView();
        QTRY_VERIFY2_WITH_TIMEOUT(list->fragmentCount() >= heard,
            qPrintable(
                u"%1 rows, %2 heard live, polling %3, tick %4, processing %5, artifacts %6, device: %7"_s
                    .arg(list->fragmentCount())
                    .arg(heard)
                    .arg(screen->isPolling())
                    .arg(screen->isPollTickRunning())
                    .arg(screen->meeting().isProcessing())
                    .arg(screen->artifacts().size())
                    .arg(QString::fromUtf8(
                        QJsonDocument(deviceMeeting(meetingId)).toJson(QJsonDocument::Compact)))),
            30000);
        SummaryPanel* panel = screen->summaryPanel();
        QTRY_VERIFY_WITH_TIMEOUT(panel->result().has_value(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->body()->findChildren<QWidget*>(u"decisionRow"_s).isEmpty(), 15000);
        QVERIFY(!panel->body()->findChildren<QWidget*>(u"taskRow"_s).isEmpty());
        QVERIFY(panel->body()->findChild<QLabel*>(u"summaryText"_s));
        QTRY_VERIFY(screen->stageCard()->isHidden());
        // The transcript is the device's sentences of what was said.
        QVERIFY(list->fragmentCount() >= heard);
        QCOMPARE(screen->fragments().first().text, u"Satz 1."_s);

        // ---- Play: the highlighted row follows the position past the second fragment.
        QTRY_VERIFY_WITH_TIMEOUT(screen->isAudioLoaded(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(screen->audioCard()->state(), AudioCard::State::ready, 30000);
        const QList<std::chrono::milliseconds> starts = list->transcript()->starts();
        QVERIFY(starts.size() >= 3);
        widgets::AudioPlayerBar* playerBar = screen->audioCard()->player();
        playerBar->playButton()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(screen->player()->isPlaying(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(screen->player()->position() > starts.at(1) + 300ms, 30000);
        QTRY_COMPARE(list->highlightedRow(), meetings::segmentIndexAt(starts, screen->player()->position()));
        QVERIFY(list->highlightedRow() >= 1);
        shoot(app, u"playing"_s);
        press(Qt::Key_Space);
        QTRY_VERIFY(!screen->player()->isPlaying());

        // ---- A citation: the transcript brings its row into view and makes it current.
        QList<controls::AppButton*> chips;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(chips = panel->body()->findChildren<controls::AppButton*>(u"citationChip"_s)).isEmpty(), 15000);
        controls::AppButton* chip = chips.last();
        const int cited = chip->property("citation").toInt();
        QVERIFY(cited >= 0 && cited < list->fragmentCount());
        list->setCurrentIndex(list->model()->index(cited == 0 ? list->fragmentCount() - 1 : 0, 0));
        QScrollBar* scroll = list->verticalScrollBar();
        scroll->setValue(cited == 0 ? scroll->maximum() : 0);
        panel->scrollArea()->ensureWidgetVisible(chip);
        QTest::mouseClick(chip, Qt::LeftButton);
        QTRY_COMPARE(list->currentIndex().row(), cited);
        QTRY_VERIFY(list->isRowVisible(cited));
        shoot(app, u"citation"_s);

        // ---- Rename through the menu and its dialog.
        QTRY_VERIFY_WITH_TIMEOUT(screen->projects().has_value(), 15000);
        QVERIFY(chooseFromMenu(screen->actionsMenu(), MeetingAction::rename));
        controls::TextInputDialog* rename = nullptr;
        QTRY_VERIFY((rename = topSheetOf<controls::TextInputDialog>(window)));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(rename->field()->lineEdit()));
        press(Qt::Key_A, Qt::ControlModifier);
        typeText(u"Zeitplan und Budget"_s);
        press(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(screen->titleLabel()->fullText(), u"Zeitplan und Budget"_s, 10000);
        QCOMPARE(deviceMeeting(meetingId).value(u"title"_s).toString(), u"Zeitplan und Budget"_s);
        QTRY_COMPARE_WITH_TIMEOUT(
            sidebarTitle(shell, meetingId), std::optional<QString>(u"Zeitplan und Budget"_s), 10000);

        // ---- Move into another project.
        QVERIFY(chooseFromMenu(screen->actionsMenu(), MeetingAction::assignProject));
        QTRY_VERIFY((select = topSheetOf<controls::SearchableSelectDialog>(window)));
        QTest::keyClicks(select->searchField(), u"Stadtwerke"_s);
        QTRY_COMPARE(select->visibleValues(), QStringList { u"prj-stadtwerke"_s });
        QTest::keyClick(select->searchField(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(
            screen->meeting().projectId.value_or(QString()), u"prj-stadtwerke"_s, 10000);
        QCOMPARE(deviceMeeting(meetingId).value(u"project_id"_s).toString(), u"prj-stadtwerke"_s);
        QTRY_COMPARE(screen->projectChip()->label(), u"Stadtwerke Relaunch"_s);

        // ---- Share with a seeded user.
        QVERIFY(chooseFromMenu(screen->actionsMenu(), MeetingAction::share));
        MeetingShareDialog* share = nullptr;
        QTRY_VERIFY((share = topSheetOf<MeetingShareDialog>(window)));
        QTRY_VERIFY_WITH_TIMEOUT(share->isLoaded() && share->shareButton()->isEnabled(), 10000);
        share->shareButton()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        controls::SearchableSelectDialog* users = nullptr;
        QTRY_VERIFY((users = topSheetOf<controls::SearchableSelectDialog>(window)));
        QTest::keyClicks(users->searchField(), u"lukas"_s);
        QTRY_COMPARE(users->visibleValues().size(), 1);
        QTest::keyClick(users->searchField(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(share->shares().size(), 1, 10000);
        QTRY_VERIFY(!share->isBusy());
        QVERIFY(deviceMeeting(meetingId).value(u"shares"_s).toArray().contains(u"lukas.becker"_s));
        shoot(app, u"shared"_s);
        share->closeButton()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        QTRY_VERIFY(!topSheetOf<MeetingShareDialog>(window));

        // ---- Delete, confirmed: gone on the device, the detail closes.
        QVERIFY(chooseFromMenu(screen->actionsMenu(), MeetingAction::deleteMeeting));
        controls::ConfirmDialog* confirm = nullptr;
        QTRY_VERIFY((confirm = topSheetOf<controls::ConfirmDialog>(window)));
        confirm->confirmButton()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(deviceMeeting(meetingId).isEmpty(), 10000);
        QCOMPARE(m_emulator->control("GET", u"/content/meetings/"_s + meetingId).status, 404);
        QTRY_VERIFY_WITH_TIMEOUT(!shell->detailPage(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!sidebarTitle(shell, meetingId), 10000);
        shoot(app, u"deleted"_s);
    }

    // The device drops the stream a second into a recording. The bar says the recording goes on
    // here; after Stop, the meeting's screen and the strip offer the upload at once; the upload
    // gives the device the whole recording, and only once the device proves it holds all of it
    // does the local copy go (without a restart).
    void droppedStreamIsUploadedWhole()
    {
        m_emulator->control("POST", u"/processing"_s, QJsonObject { { u"stage_seconds"_s, 0.3 } });
        m_emulator->control("POST", u"/upload/reset"_s);
        m_emulator->control("POST", u"/recording/behaviour"_s, QJsonObject { { u"drop_after_frames"_s, 50 } });
        AppRun app({ 1280, 800 });
        reachShell(app);
        AppShell* shell = app.gate()->shell();
        QWidget* window = &app.window;

        shell->sidebar()->newRecordingButton()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Return);
        RecordingStartDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = topSheetOf<RecordingStartDialog>(window)));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->microphonePicker()->isLoaded(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->startButton()->isEnabled(), 15000);
        QVERIFY(tabTo(dialog->startButton()));
        press(Qt::Key_Return);

        QTRY_VERIFY_WITH_TIMEOUT(shell->recordingScope()->existingSession(), 10000);
        recording::RecordingSession* session = shell->recordingScope()->existingSession();
        QTRY_VERIFY_WITH_TIMEOUT(session->sessionId().has_value(), 15000);
        const QString meetingId = *session->sessionId();
        MeetingDetailScreen* screen = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((screen = liveScreen(shell, meetingId)), 15000);
        LiveRecordingBar* bar = screen->liveView()->bar();
        QTRY_VERIFY_WITH_TIMEOUT(session->streamBroken(), 20000);
        QTRY_VERIFY(bar->localNote()->isVisible());
        QCOMPARE(bar->localNote()->text(),
            u"Die Übertragung zum Gerät ist abgebrochen. Die Aufnahme läuft auf diesem Computer weiter; "
            u"das Live-Transkript pausiert."_s);
        QVERIFY(bar->errorCard()->isHidden());
        // Recorded on here well past what the device got.
        QVERIFY(session->localRecording());
        const QString path = session->localRecording()->path;
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > 4 * 32000, 20000);
        shoot(app, u"stream-broken"_s);

        bar->stopButton()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(session->phase(), recording::RecordingPhase::idle, 20000);
        QTRY_VERIFY(!screen->isRecordingLive());
        KeptCopyNotice* notice = screen->keptCopyNotice();
        QTRY_VERIFY(notice->isVisible());
        QVERIFY(notice->uploadButton()->isEnabled());
        QTRY_VERIFY(shell->keptRecordingsBanner()->isVisible());
        QCOMPARE(shell->keptRecordingsBanner()->pendingCount(), 1);
        QVERIFY(QFile::exists(path));
        const QByteArray wav = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QVERIFY(wav.size() > 4 * 32000);
        const int received
            = m_emulator->control("GET", u"/recording/sessions/"_s + meetingId).body[u"frames"_s].toInt();
        QVERIFY2(received <= 50, qPrintable(QString::number(received)));
        shoot(app, u"kept-copy"_s);

        notice->uploadButton()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        QJsonObject stored;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QJsonArray attempts
                    = m_emulator->control("GET", u"/upload"_s).body[u"attempts"_s].toArray();
                stored = attempts.isEmpty() ? QJsonObject() : attempts.last().toObject();
                return stored[u"complete"_s].toBool();
            }(),
            30000);
        QCOMPARE(stored[u"sha256"_s].toString(),
            QString::fromLatin1(QCryptographicHash::hash(wav, QCryptographicHash::Sha256).toHex()));
        const QString into = stored[u"session_id"_s].toString();
        QVERIFY(!into.isEmpty());
        // Accepted: no longer offered.
        QTRY_VERIFY_WITH_TIMEOUT(shell->keptRecordingsBanner()->isHidden(), 15000);
        QTRY_VERIFY(notice->isHidden());
        // Gone only once the device's audio of that meeting covers the whole copy.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(path), 90000);
        const QJsonArray artifacts
            = m_emulator->control("GET", u"/content/meetings/"_s + into).body[u"artifacts"_s].toArray();
        const auto audio = std::find_if(artifacts.begin(), artifacts.end(),
            [](const QJsonValue& a) { return a[u"type"_s].toString() == u"audio"_s; });
        QVERIFY(audio != artifacts.end());
        QCOMPARE((*audio)[u"size"_s].toInteger(), wav.size());
        shoot(app, u"uploaded"_s);
        m_emulator->control("POST", u"/recording/behaviour"_s, QJsonObject {});
    }
};

int main(int argc, char** argv)
{
    if (const auto code = rerunInOwnNetwork(argc, argv))
        return *code;

    // Settings and app data of this run only.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + u"/config"_s).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + u"/data"_s).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + u"/cache"_s).toUtf8());
    QApplication application(argc, argv);
    TestMainJourney test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_main_journey.moc"
