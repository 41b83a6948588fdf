// A project's life in the real app: the root from app/core with its launch gate, on the offscreen
// platform, signed in against the appliance emulator over real TLS with the pin and the sign-in in
// the real Secret Service (scripts/with-test-services). The user opens the projects, creates one
// with a colour typed into the picker's hex field, starts a recording from the project's page
// while espeak-ng speaks into the test sound server's virtual microphone, sees the meeting on the
// overview while the device processes it, and deletes the project with its meeting.
//
// Everything the user does goes through the keyboard, the menus and the dialogs; the emulator's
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
#include "controls/sheet_card.h"
#include "core/theme_transition.h"
#include "recording/recording_client.h"
#include "recording/recording_session.h"
#include "screens/launch_gate.h"
#include "screens/meeting_detail/meeting_detail_screen.h"
#include "screens/onboarding/login_body.h"
#include "screens/onboarding/manual_body.h"
#include "screens/onboarding/no_device_body.h"
#include "screens/onboarding/onboarding_screen.h"
#include "screens/overview/cockpit_meeting_row.h"
#include "screens/overview/overview_area.h"
#include "screens/projects/color_picker.h"
#include "screens/projects/project_detail_screen.h"
#include "screens/projects/project_form_dialog.h"
#include "screens/projects/projects_area.h"
#include "screens/recording/live_recording_bar.h"
#include "screens/recording/live_recording_view.h"
#include "screens/recording/live_transcript_view.h"
#include "screens/recording/microphone_picker.h"
#include "screens/recording/recording_project_picker.h"
#include "screens/recording/recording_start_dialog.h"
#include "screens/shell/app_shell.h"
#include "screens/shell/app_sidebar.h"
#include "screens/shell/recording_scope.h"
#include "screens/shell/shell_areas.h"
#include "screens/shell/sidebar_meetings.h"
#include "settings/preferences_store.h"
#include "settings/process_flags.h"
#include "settings/settings_service.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

using namespace mebrix;
using namespace mebrix::screens;
using mebrix::testing::Emulator;
using mebrix::testing::run;
using namespace mebrix::testing::e2e;
using namespace Qt::StringLiterals;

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

template <typename T> T* topSheetOf(QWidget* window)
{
    return qobject_cast<T*>(controls::ModalSheet::topSheet(window));
}

// Gives `button` the focus and presses Space, as a keyboard user does.
void activate(QWidget* button)
{
    button->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
}

// Opens the menu of `button` by keyboard and clicks its entry labelled `entryText` in the popup.
// The menu runs its own event loop; the click happens inside it.
bool chooseFromMenu(QToolButton* button, const QString& entryText)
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
            if (entry->text() == entryText && entry->isEnabled()) {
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

ProjectsArea* projectsArea(AppShell* shell)
{
    return qobject_cast<ProjectsArea*>(shell->areaWidget(ShellArea::projects));
}

ProjectTile* tileOf(ProjectsArea* area, const QString& name)
{
    for (ProjectTile* tile : area->tiles())
        if (tile->project().name == name)
            return tile;
    return nullptr;
}

// The open project's screen once it shows `projectId`; null until then.
ProjectDetailScreen* projectScreen(AppShell* shell, const QString& projectId)
{
    auto* page = qobject_cast<ProjectDetailPage*>(shell->detailPage());
    ProjectDetailScreen* screen = page ? page->screen() : nullptr;
    return screen && screen->project().id == projectId ? screen : nullptr;
}

MeetingDetailScreen* liveScreen(AppShell* shell, const QString& meetingId)
{
    auto* page = qobject_cast<MeetingDetailPage*>(shell->detailPage());
    MeetingDetailScreen* screen = page ? page->screen() : nullptr;
    return screen && screen->meeting().id == meetingId && screen->isRecordingLive() ? screen : nullptr;
}

bool sidebarLists(AppShell* shell, const QString& meetingId)
{
    for (const meetings::Meeting& meeting : shell->sidebar()->meetingList()->meetings())
        if (meeting.id == meetingId)
            return true;
    return false;
}

CockpitMeetingRow* overviewRow(OverviewArea* overview, const QString& meetingId)
{
    for (CockpitMeetingRow* row : overview->rows())
        if (row->meeting().id == meetingId)
            return row;
    return nullptr;
}

} // namespace

class TestProjectsJourney : public QObject {
    Q_OBJECT

    std::unique_ptr<Emulator> m_emulator;
    QTemporaryDir m_dir;
    QString m_shots;
    int m_shot = 0;

    void shoot(AppRun& app, const QString& step)
    {
        QTRY_VERIFY(app.window.findChildren<core::ThemeTransition*>().isEmpty());
        // Pending layouts first (key clicks alone do not run the event loop).
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QString file
            = u"%1/projects-journey-%2-%3.png"_s.arg(m_shots).arg(++m_shot, 2, 10, QChar(u'0')).arg(step);
        QVERIFY2(app.window.grab().save(file), qPrintable(file));
    }

    QJsonObject deviceMeeting(const QString& id)
    {
        const auto reply = m_emulator->control("GET", u"/content/meetings/"_s + id);
        return reply.status == 200 ? reply.body.toObject() : QJsonObject();
    }

    QJsonObject deviceProject(const QString& id)
    {
        const auto reply = m_emulator->control("GET", u"/content/projects/"_s + id);
        return reply.status == 200 ? reply.body.toObject() : QJsonObject();
    }

    // The device's project of that name, or nothing.
    QJsonObject deviceProjectNamed(const QString& name)
    {
        for (const QJsonValue& project : m_emulator->control("GET", u"/content"_s).body[u"projects"_s].toArray())
            if (project[u"name"_s].toString() == name)
                return project.toObject();
        return {};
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
        // Three short sentences with pauses: a few seconds of speech.
        QVERIFY(runTool(u"espeak-ng"_s,
            { u"-m"_s, u"-v"_s, u"de"_s, u"-w"_s, m_dir.filePath(u"speech.wav"_s),
                u"<speak>Die Halle wird im Mai umgebaut.<break time=\"900ms\"/>Der Boden kommt zuerst."
                u"<break time=\"900ms\"/>Danach das Dach.</speak>"_s }));
        // Plain microphone recordings (the hybrid path has its own tests).
        run(settings::PreferencesStore::open()->write(QString(settings::keys::systemAudio), u"0"_s));
    }

    void cleanupTestCase()
    {
        if (m_emulator)
            wipeTrustRecords();
        m_emulator.reset();
    }

    void createRecordInAndDeleteAProject()
    {
        const QString name = u"Umbau Halle 7"_s;
        // Slow enough that the meeting is still processing when the overview is looked at.
        m_emulator->control("POST", u"/processing"_s, QJsonObject { { u"stage_seconds"_s, 3 } });
        AppRun app({ 1280, 800 });
        signIn(app, *m_emulator);
        AppShell* shell = app.gate()->shell();
        QWidget* window = &app.window;
        QCOMPARE(settings::ProcessFlags::systemAudioOn(), false);

        // ---- Projects, from the sidebar: a new project with a colour typed as hex.
        activate(shell->sidebar()->projectsItem());
        QTRY_COMPARE(shell->area(), ShellArea::projects);
        ProjectsArea* area = projectsArea(shell);
        QVERIFY(area);
        QTRY_COMPARE_WITH_TIMEOUT(area->body(), ProjectsArea::Body::tiles, 15000);
        QTRY_VERIFY(area->newButton()->isVisible());
        QVERIFY(!tileOf(area, name));
        activate(area->newButton());
        ProjectFormDialog* form = nullptr;
        QTRY_VERIFY((form = topSheetOf<ProjectFormDialog>(window)));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->nameField()->lineEdit()));
        typeText(name);
        activate(form->customToggle());
        QTRY_VERIFY(form->picker()->isVisible());
        // The sheet grows to the picker once the event loop lays it out: its hex field in full.
        controls::AppTextField* hexField = form->picker()->hexField();
        QTRY_VERIFY(hexField->isVisible() && hexField->height() >= hexField->minimumSizeHint().height());
        QTRY_VERIFY(form->card()->geometry().contains(
            QRect(hexField->mapTo(form, QPoint(0, 0)), hexField->size())));
        QLineEdit* hex = hexField->lineEdit();
        QVERIFY(tabTo(hex));
        press(Qt::Key_A, Qt::ControlModifier);
        // Lower case with the hash, as people paste it.
        typeText(u"#2a7fd4"_s);
        QCOMPARE(form->currentColor().toLower(), u"#2a7fd4"_s);
        QTRY_VERIFY(form->customSwatch()->isVisible());
        QVERIFY(form->customSwatch()->isCurrent());
        shoot(app, u"form"_s);
        QVERIFY(tabTo(form->submitButton(), 24));
        press(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!deviceProjectNamed(name).isEmpty(), 15000);
        const QJsonObject created = deviceProjectNamed(name);
        const QString projectId = created[u"id"_s].toString();
        QVERIFY(!projectId.isEmpty());
        // The device keeps colours as "#" and six upper-case digits.
        QCOMPARE(created[u"color"_s].toString(), u"#2A7FD4"_s);
        QCOMPARE(created[u"members"_s][u"anna.schmidt"_s].toString(), u"lead"_s);
        QVERIFY(created[u"sessions"_s].toArray().isEmpty());
        QTRY_VERIFY(!topSheetOf<ProjectFormDialog>(window));
        ProjectTile* tile = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((tile = tileOf(area, name)), 15000);
        QCOMPARE(tile->project().id, projectId);
        QCOMPARE(tile->project().color.toLower(), u"#2a7fd4"_s);
        shoot(app, u"created"_s);

        // ---- Its page, and a recording started there.
        activate(tile);
        ProjectDetailScreen* detail = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((detail = projectScreen(shell, projectId)), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!detail->isLoading(), 15000);
        QVERIFY(detail->cards().isEmpty());
        QVERIFY(detail->mayManage());
        QTRY_VERIFY(detail->startButton()->isVisible());
        QCOMPARE(detail->startButton()->label(), u"Aufnahme starten"_s);
        activate(detail->startButton());
        RecordingStartDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = topSheetOf<RecordingStartDialog>(window)));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->projectPicker()->isLoaded(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->microphonePicker()->isLoaded(), 15000);
        QCOMPARE(dialog->projectId(), std::optional<QString>(projectId));
        QTRY_COMPARE(dialog->projectPicker()->field()->currentText(), name);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->startButton()->isEnabled(), 15000);
        shoot(app, u"start-dialog"_s);
        QVERIFY(tabTo(dialog->startButton()));
        press(Qt::Key_Return);

        QTRY_VERIFY_WITH_TIMEOUT(shell->recordingScope()->existingSession(), 10000);
        recording::RecordingSession* session = shell->recordingScope()->existingSession();
        QTRY_VERIFY_WITH_TIMEOUT(session->sessionId().has_value(), 15000);
        const QString meetingId = *session->sessionId();
        MeetingDetailScreen* screen = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((screen = liveScreen(shell, meetingId)), 15000);
        QCOMPARE(deviceMeeting(meetingId).value(u"project_id"_s).toString(), projectId);
        // First microphone data takes a moment: wait for it, not for a fixed time.
        QTRY_VERIFY_WITH_TIMEOUT(session->client() && session->client()->sentBytes() > 0, 15000);
        QProcess player;
        player.start(
            u"paplay"_s, { u"--latency-msec=30"_s, u"--device=micfeed"_s, m_dir.filePath(u"speech.wav"_s) });
        QVERIFY(player.waitForStarted());
        LiveRecordingBar* bar = screen->liveView()->bar();
        QTRY_VERIFY_WITH_TIMEOUT(screen->liveView()->transcript()->entryCount() >= 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(player.state() == QProcess::NotRunning, 60000);
        QCOMPARE(player.exitCode(), 0);
        QVERIFY(bar->errorCard()->isHidden());
        shoot(app, u"live"_s);
        activate(bar->stopButton());
        QTRY_COMPARE_WITH_TIMEOUT(session->phase(), recording::RecordingPhase::idle, 20000);
        QVERIFY(!session->error());
        QTRY_VERIFY(deviceProject(projectId)[u"sessions"_s].toArray().contains(meetingId));
        QTRY_VERIFY_WITH_TIMEOUT(sidebarLists(shell, meetingId), 15000);
        QCOMPARE(deviceMeeting(meetingId).value(u"project_id"_s).toString(), projectId);

        // ---- The overview while the device works on it: the meeting, marked as processing.
        QString stage;
        QTRY_VERIFY_WITH_TIMEOUT(
            (stage = deviceMeeting(meetingId).value(u"stage"_s).toString()) == u"transcribing"_s
                || stage == u"summarizing"_s,
            30000);
        m_emulator->control("POST", u"/processing"_s, QJsonObject { { u"stage_seconds"_s, u"hang"_s } });
        activate(shell->sidebar()->overviewItem());
        QTRY_COMPARE(shell->area(), ShellArea::overview);
        OverviewArea* overview = shell->overviewArea();
        QVERIFY(overview);
        CockpitMeetingRow* row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = overviewRow(overview, meetingId)), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(overviewRow(overview, meetingId)->state(), CockpitState::processing, 15000);
        row = overviewRow(overview, meetingId);
        QCOMPARE(row->stateText(), u"wird verarbeitet"_s);
        QVERIFY(deviceMeeting(meetingId).value(u"status"_s).toString() != u"completed"_s);
        shoot(app, u"overview-processing"_s);

        // ---- Done on the device; then the project goes with its meeting.
        m_emulator->control("POST", u"/processing"_s, QJsonObject { { u"stage_seconds"_s, 0.3 } });
        QTRY_COMPARE_WITH_TIMEOUT(
            deviceMeeting(meetingId).value(u"status"_s).toString(), u"completed"_s, 30000);
        activate(shell->sidebar()->projectsItem());
        QTRY_COMPARE(shell->area(), ShellArea::projects);
        QTRY_VERIFY_WITH_TIMEOUT((tile = tileOf(area, name)), 15000);
        activate(tile);
        QTRY_VERIFY_WITH_TIMEOUT((detail = projectScreen(shell, projectId)), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!detail->isLoading() && detail->cards().size() == 1, 15000);
        QCOMPARE(detail->cards().first()->meeting().id, meetingId);
        QCOMPARE(detail->countLabel()->text(), u"1 Meeting"_s);
        shoot(app, u"project-with-meeting"_s);
        QVERIFY(chooseFromMenu(detail->leadMenu(), u"Löschen"_s));
        controls::ConfirmDialog* confirm = nullptr;
        QTRY_VERIFY((confirm = topSheetOf<controls::ConfirmDialog>(window)));
        const QString wording = u"Das Projekt „"_s + name
            + u"“ und das Meeting darin werden gelöscht. Beides bleibt auf dem Gerät wiederherstellbar."_s;
        bool shown = false;
        for (QLabel* label : confirm->findChildren<QLabel*>())
            shown = shown || label->text() == wording;
        QVERIFY(shown);
        shoot(app, u"delete-confirm"_s);
        activate(confirm->confirmButton());
        QTRY_VERIFY_WITH_TIMEOUT(deviceProject(projectId).isEmpty(), 15000);
        QCOMPARE(m_emulator->control("GET", u"/content/projects/"_s + projectId).status, 404);
        QCOMPARE(m_emulator->control("GET", u"/content/meetings/"_s + meetingId).status, 404);
        QTRY_VERIFY_WITH_TIMEOUT(!shell->detailPage(), 10000);
        QTRY_COMPARE(shell->area(), ShellArea::projects);
        QTRY_VERIFY_WITH_TIMEOUT(!tileOf(area, name), 15000);
        // The shell's lists follow: neither the sidebar nor the overview shows the meeting.
        QTRY_VERIFY_WITH_TIMEOUT(!sidebarLists(shell, meetingId), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!overviewRow(overview, meetingId), 15000);
        shoot(app, u"deleted"_s);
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
    TestProjectsJourney test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_projects_journey.moc"
