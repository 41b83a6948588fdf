// The meeting screen: its pure rules as tables (actions and their rights, the fragment at a
// playback position, the processing card), and the whole screen on the offscreen platform against
// the appliance emulator's demo meetings over real TLS: content, processing that finishes by
// itself, citations, playback, the actions as the device sees them, keyboard and accessible names.
#include "fake_clock.h"
#include "support/coro_test.h"
#include "support/emulator.h"

#include "controls/app_button.h"
#include "controls/app_text_field.h"
#include "controls/confirm_dialog.h"
#include "controls/modal_sheet.h"
#include "controls/searchable_select_dialog.h"
#include "controls/text_input_dialog.h"
#include "l10n/active_language.h"
#include "meetings/audio_players_engine.h"
#include "meetings/meeting_artifact.h"
#include "rights/rights_client.h"
#include "screens/meeting_detail/audio_card.h"
#include "screens/meeting_detail/detail_split.h"
#include "screens/meeting_detail/meeting_actions.h"
#include "screens/meeting_detail/meeting_detail_screen.h"
#include "screens/meeting_detail/share_dialog.h"
#include "screens/meeting_detail/stage_card.h"
#include "screens/meeting_detail/summary_options_dialog.h"
#include "screens/meeting_detail/summary_panel.h"
#include "screens/meeting_detail/transcript_model.h"
#include "screens/meeting_detail/transcript_view.h"
#include "screens/shell/rights_scope.h"
#include "settings/key_value_store.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"
#include "status/reachability.h"
#include "theme/current_theme.h"
#include "widgets/apply_theme.h"
#include "widgets/audio_player_bar.h"
#include "widgets/elided_label.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace mebrix;
using namespace mebrix::screens;
using mebrix::testing::Emulator;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Makes the enum known to QVariant, which carries the columns of a test table. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(mebrix::screens::MeetingAction)

namespace {

// A meeting with just the fields the rights depend on. Owner and project stay optional because a
// missing one is a case of its own in the table.
meetings::Meeting meetingOf(const QString& id, std::optional<QString> owner, std::optional<QString> project)
{
    meetings::Meeting meeting;
    meeting.id = id;
    meeting.title = id;
    meeting.createdAt = QDateTime::currentDateTime();
    meeting.ownerId = std::move(owner);
    meeting.projectId = std::move(project);
    return meeting;
}

// Drops everything but the actions and keeps their order, so a whole menu can be compared with a
// plain list. Whether an entry is enabled, and its tooltip, are tested apart.
QList<MeetingAction> actionsOf(const QList<MeetingActionEntry>& entries)
{
    QList<MeetingAction> actions;
    for (const auto& entry : entries)
        actions.append(entry.action);
    return actions;
}

// Reads a meeting from the emulator's own store instead of through the client, so a test sees what
// has reached the device and not what the screen believes. An unknown id gives an empty object,
// which the delete test takes as proof that the meeting is gone.
QJsonObject contentMeeting(Emulator& emulator, const QString& id)
{
    const auto reply = emulator.control("GET", u"/content"_s);
    for (const QJsonValue& meeting : reply.body.toObject().value(u"meetings"_s).toArray())
        if (meeting.toObject().value(u"id"_s).toString() == id)
            return meeting.toObject();
    return {};
}

// Gives null both when no sheet is open and when the top one is of another type, so a single check
// covers both. The pointer is borrowed; fetch it again after a step that opens or closes a sheet.
template <typename T> T* topSheetOf(QWidget* window)
{
    return qobject_cast<T*>(controls::ModalSheet::topSheet(window));
}

} // namespace

// The emulator and the settings live for the whole run, while each window belongs to the test that
// opens it. A typical test calls open(), then waitLoaded(), drives the screen through its widgets,
// and compares both what is shown and what the emulator stored or recorded.
class TestMeetingDetail : public QObject {
    Q_OBJECT

    std::unique_ptr<Emulator> m_emulator;
    std::shared_ptr<settings::InMemoryKeyValueStore> m_store;
    // SettingsScope is handed a plain pointer to this service, so the service has to outlive its
    // place there. The split test reads the stored share back from it.
    std::unique_ptr<settings::SettingsService> m_settings;

    // The user matters: the token decides whose rights the device applies, so one meeting can
    // offer different actions to different people.
    transport::PinnedConnection connectionFor(const QString& username)
    {
        return { u"127.0.0.1"_s, m_emulator->port(), std::nullopt, m_emulator->fingerprint(),
            m_emulator->tokenFor(username) };
    }

    // A window like the shell's: the rights scope of the user around the screen.
    struct Opened {
        // Owns the screen as a child widget. The plain pointer below is valid as long as this
        // window lives, so a test must keep the Opened value until its last check.
        std::unique_ptr<QWidget> window;
        MeetingDetailScreen* screen = nullptr;
        std::shared_ptr<FakeClock> clock;
    };

    // Builds the surroundings in the order the screen needs them: the rights and the meeting are
    // fetched first, and both are complete before the screen is created. The screen then loads the
    // rest by itself, so it is not ready when this returns; waitLoaded() closes that gap.
    Opened open(const QString& username, const QString& meetingId, bool expectProcessing = false,
        QSize size = { 1280, 860 })
    {
        Opened opened;
        const auto connection = connectionFor(username);
        opened.window = std::make_unique<QWidget>();
        auto* scope = new RightsScope(opened.window.get());
        scope->setRights(mebrix::testing::run(rights::RightsClient(connection).me()));
        const meetings::Meeting meeting
            = mebrix::testing::run(meetings::SessionsClient(connection).get(meetingId));
        // The poll runs on this virtual time. It moves when a test calls advance(), so 90 seconds
        // of polling take no 90 seconds to test.
        opened.clock = std::make_shared<FakeClock>();
        MeetingDetailInputs inputs;
        inputs.connection = connection;
        inputs.meeting = meeting;
        inputs.expectProcessing = expectProcessing;
        inputs.clock = opened.clock;
        // Both callbacks capture the test object, which outlives the window. They count how often
        // the screen reports a change or that the meeting is gone.
        inputs.changed = [this] { ++m_changed; };
        inputs.gone = [this] { ++m_gone; };
        auto* layout = new QVBoxLayout(opened.window.get());
        layout->setContentsMargins(24, 16, 24, 0);
        opened.screen = new MeetingDetailScreen(std::move(inputs), opened.window.get());
        layout->addWidget(opened.screen);
        opened.window->resize(size);
        opened.window->show();
        // Qt gives keyboard focus to widgets of the active window, so the key and focus tests
        // depend on this.
        QApplication::setActiveWindow(opened.window.get());
        return opened;
    }

    // Waits for the parts in the order they become available: the screen's own load, then the
    // transcript if an artifact of that type exists, then the summary panel's separate first load.
    // Audio and the project list are not covered, so tests that need them wait again.
    static void waitLoaded(MeetingDetailScreen* screen)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), 15000);
        // The transcript follows the artifacts.
        if (meetings::latestOfType(screen->artifacts(), meetings::kTranscriptArtifact))
            QTRY_VERIFY_WITH_TIMEOUT(screen->transcriptView()->fragmentCount() > 0, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->summaryPanel()->isFirstLoadRunning(), 15000);
    }

    // Counts the calls of the changed callback since init(); the field below does the same for the
    // gone callback. A test can therefore demand exactly one call.
    int m_changed = 0;
    int m_gone = 0;

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<MeetingAction>();
        m_emulator = std::make_unique<Emulator>();
        QVERIFY2(m_emulator->start(), qPrintable(m_emulator->error()));
        // The settings stay in memory, so a run neither reads nor alters the settings of the
        // person running it.
        m_store = std::make_shared<settings::InMemoryKeyValueStore>();
        m_settings = QCoro::waitFor(settings::SettingsService::load(m_store));
        settings::SettingsScope::install(m_settings.get());
        // The expected texts in these tests are mostly German, so the language is fixed and not
        // left to the machine.
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
    }

    void cleanupTestCase()
    {
        // The scope lets go of the service before it is destroyed. In the other order the scope
        // would hold a dangling pointer for a moment.
        settings::SettingsScope::install(nullptr);
        m_settings.reset();
        m_emulator.reset();
    }

    void init()
    {
        status::Reachability::instance().resetForTesting();
        // Also clears what the last test left behind, such as a stalling download that has no
        // count to end it.
        m_emulator->reset();
        m_changed = 0;
        m_gone = 0;
        // Some tests switch to English, and the language is shared by the whole process, so German
        // is set again before each one.
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
    }

    // Who may do what: the menu of the owner, a project lead, a plain member, a meeting without project.
    void permissionsTable_data()
    {
        QTest::addColumn<std::optional<QString>>("owner");
        QTest::addColumn<std::optional<QString>>("project");
        QTest::addColumn<std::optional<bool>>("projectRight");
        QTest::addColumn<bool>("hasProject");
        QTest::addColumn<QList<MeetingAction>>("expected");
        using A = MeetingAction;
        // The two lists differ by assigning a project and deleting. Their order counts as well,
        // because the menu is compared entry by entry.
        const QList<A> all { A::rename, A::assignProject, A::share, A::exportMeeting, A::deleteMeeting };
        const QList<A> plain { A::rename, A::share, A::exportMeeting };
        const std::optional<QString> prj = u"prj-1"_s;
        // Owning the meeting is enough: the missing right in the project takes nothing away.
        QTest::newRow("owner") << std::optional<QString>(u"u-me"_s) << prj << std::optional<bool>(false)
                               << false << all;
        QTest::newRow("project lead")
            << std::optional<QString>(u"u-other"_s) << prj << std::optional<bool>(true) << false << all;
        QTest::newRow("plain member")
            << std::optional<QString>(u"u-other"_s) << prj << std::optional<bool>(false) << false << plain;
        // The project right is unknown here too, but without a project there is none to wait for,
        // so the menu is the plain one.
        QTest::newRow("no project") << std::optional<QString>(u"u-other"_s) << std::optional<QString>()
                                    << std::optional<bool>() << false << plain;
        // While the right in an existing project is still unknown, the entries are offered. They
        // go away once the answer is a clear no, as in the plain member's row.
        QTest::newRow("project right not known yet")
            << std::optional<QString>(u"u-other"_s) << prj << std::optional<bool>() << false << all;
        // A meeting that belongs to nobody can be managed in full, even with the project right
        // denied.
        QTest::newRow("meeting without owner") << std::optional<QString>() << std::optional<QString>()
                                               << std::optional<bool>(false) << false << all;
        // Inside a project the menu gains the detach entry, placed before delete so that delete
        // remains last. The plain member in the next row does not get it.
        QTest::newRow("lead in the project detail")
            << std::optional<QString>(u"u-other"_s) << prj << std::optional<bool>(true) << true
            << QList<A> { A::rename, A::assignProject, A::share, A::exportMeeting, A::detach,
                   A::deleteMeeting };
        QTest::newRow("member in the project detail")
            << std::optional<QString>(u"u-other"_s) << prj << std::optional<bool>(false) << true << plain;
    }

    void permissionsTable()
    {
        QFETCH(std::optional<QString>, owner);
        QFETCH(std::optional<QString>, project);
        QFETCH(std::optional<bool>, projectRight);
        QFETCH(bool, hasProject);
        QFETCH(QList<MeetingAction>, expected);
        MeetingActionsState state;
        state.permissions
            = meetings::MeetingPermissions::of(u"u-me"_s, meetingOf(u"m"_s, owner, project), projectRight);
        state.hasProject = hasProject;
        // With the projects loaded, the table is about rights alone; how the list's state affects
        // the assign entry has its own test.
        state.projectsLoaded = true;
        QCOMPARE(actionsOf(meetingActionEntries(state)), expected);
        // The menu shows exactly these entries, delete in the danger colour.
        MeetingActionsMenu menu;
        menu.setState(state);
        const QList<QAction*> shown = menu.rebuildMenu()->actions();
        // The sizes are compared first because the loop below reads both lists with the same
        // index.
        QCOMPARE(shown.size(), expected.size());
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(shown.at(i)->data().toInt(), int(expected.at(i)));
        if (expected.contains(MeetingAction::deleteMeeting))
            QVERIFY(shown.last()->property("danger").toBool());
    }

    // The assign entry has three states: disabled without a reason while the list is still
    // loading, disabled with a tooltip when the projects cannot be reached, and enabled once they
    // are loaded. With full permissions it stands second, hence index 1.
    void assignEntryFollowsTheProjectList()
    {
        MeetingActionsState state;
        state.permissions = { true, true, true };
        state.projectsLoaded = false;
        auto assign = meetingActionEntries(state).at(1);
        QCOMPARE(assign.action, MeetingAction::assignProject);
        QVERIFY(!assign.enabled);
        QVERIFY(assign.tooltip.isEmpty());
        state.projectsUnreachable = true;
        assign = meetingActionEntries(state).at(1);
        QVERIFY(!assign.enabled);
        QCOMPARE(assign.tooltip, u"Projekte sind nicht erreichbar."_s);
        state.projectsUnreachable = false;
        state.projectsLoaded = true;
        QVERIFY(meetingActionEntries(state).at(1).enabled);
    }

    // Starts are given in seconds and positions in milliseconds. The expected row is the last one
    // whose start is not after the position, or -1 when there is none.
    void segmentAtPosition_data()
    {
        QTest::addColumn<QList<double>>("offsets");
        QTest::addColumn<int>("positionMs");
        QTest::addColumn<int>("expected");
        const QList<double> starts { 0, 5, 5, 9 };
        // At 6000 ms the starts 0, 5 and 5 have passed and 9 has not. Rows 1 and 2 begin together,
        // and the later one, 2, is chosen.
        QTest::newRow("between equal starts: the later") << starts << 6000 << 2;
        QTest::newRow("exactly on a start") << starts << 9000 << 3;
        QTest::newRow("first") << starts << 0 << 0;
        // The last fragment has no successor to end it, so it stays current even an hour on.
        QTest::newRow("after the last") << starts << 3600000 << 3;
        // One millisecond before the start at 2 s there is no current row yet.
        QTest::newRow("before the first start") << QList<double> { 2, 4 } << 1999 << -1;
        QTest::newRow("empty") << QList<double> {} << 1000 << -1;
        // 1.0004 s becomes 1000 ms, which the position has reached, and 1.0006 s becomes 1001 ms,
        // which it has not. So the answer is row 1, not row 2.
        QTest::newRow("fractions round to whole ms") << QList<double> { 0, 1.0004, 1.0006 } << 1000 << 1;
    }

    void segmentAtPosition()
    {
        QFETCH(QList<double>, offsets);
        QFETCH(int, positionMs);
        QFETCH(int, expected);
        QList<meetings::TranscriptFragment> fragments;
        for (const double offset : offsets)
            fragments.append({ u"Satz"_s, offset, std::nullopt });
        TranscriptModel model;
        model.setFragments(fragments);
        QCOMPARE(model.rowAt(std::chrono::milliseconds(positionMs)), expected);
    }

    // An empty headline means that no card is expected. The last line is given by its beginning
    // only, so the wording after it may change without breaking the table.
    void stageCard_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("running");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("lastLineStart");
        QTest::newRow("transcribing") << u"transcribing"_s << QString() << QStringList()
                                      << u"Transkript wird erstellt"_s << u"Das dauert"_s;
        QTest::newRow("summary part") << u"summarizing"_s << QString() << QStringList { u"summary"_s }
                                      << u"Zusammenfassung wird erstellt"_s << u"Das dauert"_s;
        // Decisions and tasks running together share one headline. Once the summary runs as well,
        // as in the row with all three, its headline is used alone.
        QTest::newRow("decisions and tasks")
            << u"summarizing"_s << QString() << QStringList { u"decisions"_s, u"tasks"_s }
            << u"Beschlüsse und Aufgaben werden ermittelt"_s << u"Das dauert"_s;
        QTest::newRow("only tasks") << u"summarizing"_s << QString() << QStringList { u"tasks"_s }
                                    << u"Aufgaben werden ermittelt"_s << u"Das dauert"_s;
        QTest::newRow("all three") << u"summarizing"_s << QString()
                                   << QStringList { u"summary"_s, u"decisions"_s, u"tasks"_s }
                                   << u"Zusammenfassung wird erstellt"_s << u"Das dauert"_s;
        QTest::newRow("decode failed")
            << u"failed"_s << u"decode_failed"_s << QStringList()
            << u"Die Datei konnte nicht verarbeitet werden"_s << u"Die Datei ließ sich nicht lesen."_s;
        QTest::newRow("unsupported") << u"failed"_s << u"unsupported_audio"_s << QStringList()
                                     << u"Die Datei konnte nicht verarbeitet werden"_s
                                     << u"Das Format wird nicht unterstützt."_s;
        // An unknown error code still gets a card, with the general advice to try again.
        QTest::newRow("other failure")
            << u"failed"_s << u"boom"_s << QStringList() << u"Die Datei konnte nicht verarbeitet werden"_s
            << u"Bitte versuchen Sie es erneut"_s;
        // Not each failed stage means that the file could not be processed: this code must give no
        // card, unlike the unknown one above.
        QTest::newRow("summary job failure: no card")
            << u"failed"_s << u"transcript_empty"_s << QStringList() << QString() << QString();
        QTest::newRow("no stage: no card")
            << QString() << QString() << QStringList() << QString() << QString();
    }

    void stageCard()
    {
        QFETCH(QString, stage);
        QFETCH(QString, error);
        QFETCH(QStringList, running);
        QFETCH(QString, headline);
        QFETCH(QString, lastLineStart);
        QJsonObject json { { u"id"_s, u"m"_s }, { u"created_at"_s, u"2026-03-01T10:00:00Z"_s } };
        // An empty column leaves the field out of the JSON altogether, so those rows test a
        // missing value and not an empty string.
        if (!stage.isEmpty())
            json.insert(u"processing_stage"_s, stage);
        if (!error.isEmpty())
            json.insert(u"processing_error"_s, error);
        const auto meeting = meetings::Meeting::tryFrom(json);
        QVERIFY(meeting);
        // The running parts are passed as a set, so their order in the table has no influence on
        // the headline.
        const auto content = stageCardContent(*meeting, QSet<QString>(running.cbegin(), running.cend()));
        QCOMPARE(content.has_value(), !headline.isEmpty());
        // The rows without a card end here, before the content is read.
        if (!content)
            return;
        QCOMPARE(content->headline, headline);
        QVERIFY2(content->lastLine.startsWith(lastLineStart), qPrintable(content->lastLine));
    }

    // Minutes are cut off, not rounded: 179.9 s are 2.998 minutes and count as 2 of 10. The bar
    // keeps the exact share, 179.9 / 600 = 0.29983.
    void transcribingShowsWholeMinutes()
    {
        const auto meeting = meetings::Meeting::tryFrom(QJsonObject { { u"id"_s, u"m"_s },
            { u"created_at"_s, u"2026-03-01T10:00:00Z"_s }, { u"processing_stage"_s, u"transcribing"_s },
            { u"processing_progress"_s,
                QJsonObject { { u"done_seconds"_s, 179.9 }, { u"total_seconds"_s, 600 } } } });
        const auto content = stageCardContent(*meeting, {});
        QCOMPARE(content->progressLine, u"2 von 10 Minuten transkribiert"_s);
        QVERIFY(std::abs(*content->fraction - 0.29983) < 1e-4);
        // The same meeting that has just given a card gives none when the last argument is true.
        QVERIFY(!stageCardContent(*meeting, {}, true));
    }

    // Opens a finished meeting and looks at each area of the screen. Several parts come with
    // requests of their own, so there are further waits after waitLoaded().
    void completedMeetingShowsEverything()
    {
        auto opened = open(u"anna.schmidt"_s, u"mtg-001"_s);
        auto* screen = opened.screen;
        waitLoaded(screen);
        QVERIFY(!screen->hasError());
        QVERIFY(!screen->titleLabel()->fullText().isEmpty());
        QVERIFY(!screen->timeLabel()->text().isEmpty());
        QVERIFY(screen->ownerTag());
        // The chip needs the name from the project list, which may arrive after the meeting
        // itself.
        QTRY_VERIFY_WITH_TIMEOUT(screen->projectChip()->isVisible(), 10000);
        QCOMPARE(screen->projectChip()->label(), u"Stadtwerke Relaunch"_s);
        QVERIFY(screen->stageCard()->isHidden());
        QVERIFY(screen->transcriptView()->fragmentCount() > 20);
        QCOMPARE(screen->transcriptStack()->currentWidget(), screen->transcriptView());
        // The summary with decisions and tasks.
        SummaryPanel* panel = screen->summaryPanel();
        // The body is searched by object name below, which makes sense once the result is there to
        // be drawn.
        QTRY_VERIFY_WITH_TIMEOUT(panel->result().has_value(), 10000);
        auto* text = panel->body()->findChild<QLabel*>(u"summaryText"_s);
        QVERIFY(text && !text->text().isEmpty());
        QTRY_VERIFY(!panel->body()->findChildren<QWidget*>(u"decisionRow"_s).isEmpty());
        QVERIFY(!panel->body()->findChildren<QWidget*>(u"taskRow"_s).isEmpty());
        // The audio arrives and the player takes over.
        QTRY_COMPARE_WITH_TIMEOUT(screen->audioCard()->state(), AudioCard::State::ready, 30000);
        QVERIFY(screen->isAudioLoaded());
        QVERIFY(screen->audioCard()->versionLabel()->isHidden());
        // Owner anna sees every action; the rerun menu, not the first-run button.
        const auto actions = actionsOf(screen->actionsMenu()->entries());
        QVERIFY(actions.contains(MeetingAction::deleteMeeting));
        QVERIFY(actions.contains(MeetingAction::assignProject));
        QVERIFY(panel->rerunButton()->isVisibleTo(screen));
        QVERIFY(!panel->summariseButton()->isVisibleTo(screen));
    }

    // Two kinds of time work together here. The emulator moves through its stages in real time,
    // while the screen's poll fires when the virtual clock is advanced, so the loop has to do
    // both: advance one interval and let some real time pass.
    void processingFinishesWithoutUserAction()
    {
        // mtg-005 starts as a recording and runs through the stages (half a second each).
        auto opened = open(u"anna.schmidt"_s, u"mtg-005"_s, true);
        auto* screen = opened.screen;
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), 15000);
        QVERIFY(screen->isPolling());
        // The stage card comes and goes between rounds, so one sighting is remembered. Without
        // this the test would pass even if the card had not been shown at all.
        bool sawStage = false;
        // Ends once processing is over and the summary has arrived. The limit of 80 rounds keeps a
        // run that hangs from looping for ever; the checks after the loop then fail.
        for (int round = 0;
             round < 80 && (screen->meeting().isProcessing() || !screen->summaryPanel()->result()); ++round) {
            // The spy is set up before the clock moves, so a refresh that comes at once is not
            // missed. If none comes, the round goes on after three seconds.
            QSignalSpy refreshed(screen, &MeetingDetailScreen::refreshed);
            opened.clock->advance(MeetingDetailScreen::kPollInterval);
            refreshed.wait(3000);
            sawStage = sawStage || screen->stageCard()->isVisibleTo(screen);
            QTest::qWait(150);
        }
        QVERIFY(sawStage);
        QVERIFY(!screen->meeting().isProcessing());
        QTRY_VERIFY_WITH_TIMEOUT(screen->transcriptView()->fragmentCount() > 0, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(screen->summaryPanel()->result().has_value(), 15000);
        QTRY_VERIFY(!screen->summaryPanel()->body()->findChildren<QWidget*>(u"decisionRow"_s).isEmpty());
        QVERIFY(screen->stageCard()->isHidden());
        // The surrounding shell must have been told, since its own lists show this meeting as
        // well.
        QVERIFY(m_changed > 0);
        // Nothing processes any more and the expect window passed: the poll stops.
        opened.clock->advance(100s);
        QTRY_VERIFY(!screen->isPolling());
    }

    void expectWindowPollsNinetySeconds()
    {
        // A completed meeting opened with the expect flag polls for 90 s, then stops.
        auto opened = open(u"anna.schmidt"_s, u"mtg-002"_s, true);
        auto* screen = opened.screen;
        waitLoaded(screen);
        QVERIFY(screen->isPolling());
        // Counts the reads of the meeting itself, which is how a poll shows on the device side.
        const auto polls = [this] {
            int gets = 0;
            for (const QJsonValue& request : m_emulator->requests())
                if (request.toObject().value(u"path"_s).toString() == u"/api/v1/sessions/mtg-002"_s)
                    ++gets;
            return gets;
        };
        // Cleared after loading, so the requests made by opening the screen are not taken for
        // polls.
        m_emulator->clearRecords();
        // 18 steps of 5 s make 90 s. Each step waits for its request and for the end of the tick,
        // so that the next one does not run into a poll still under way.
        for (int i = 0; i < 18; ++i) {
            opened.clock->advance(5s);
            QTRY_COMPARE_WITH_TIMEOUT(polls(), i + 1, 5000);
            QTRY_VERIFY(!screen->isPollTickRunning());
        }
        // At exactly 90 s the window is still open; the two steps after this carry the time to 100
        // s.
        QVERIFY(screen->isPolling());
        opened.clock->advance(5s);
        opened.clock->advance(5s);
        QTRY_VERIFY(!screen->isPolling());
    }

    // A failed file leaves a meeting with a card, no audio and no transcript. Failure is a final
    // state, so without the expect flag there is nothing to poll for.
    void failedProcessingShowsTheStageCard()
    {
        auto opened = open(u"lukas.becker"_s, u"mtg-006"_s);
        auto* screen = opened.screen;
        waitLoaded(screen);
        QVERIFY(screen->stageCard()->isVisibleTo(screen));
        QCOMPARE(screen->stageCard()->headline()->text(), u"Die Datei konnte nicht verarbeitet werden"_s);
        QCOMPARE(screen->audioCard()->state(), AudioCard::State::none);
        QCOMPARE(screen->transcriptStack()->currentWidget(), screen->transcriptEmpty());
        QVERIFY(!screen->isPolling());
    }

    void failedJobsShowTheirCardsWithRetry()
    {
        auto opened = open(u"james.walker"_s, u"mtg-008"_s);
        auto* screen = opened.screen;
        waitLoaded(screen);
        SummaryPanel* panel = screen->summaryPanel();
        // Three jobs have failed, and each failure has a card with a retry button of its own.
        QTRY_VERIFY_WITH_TIMEOUT(
            panel->body()->findChildren<QWidget*>(u"jobFailureCard"_s).size() == 3, 15000);
        const auto retries = panel->body()->findChildren<controls::AppButton*>(u"retryJob"_s);
        QCOMPARE(retries.size(), 3);
        retries.first()->click();
        // Fewer than three is enough: the check is that a retry takes its card away, whatever
        // becomes of the other two.
        QTRY_VERIFY_WITH_TIMEOUT(
            panel->body()->findChildren<QWidget*>(u"jobFailureCard"_s).size() < 3, 15000);
    }

    // Follows one summary run from the empty panel through the options dialog to the finished
    // result, and compares the request body on the way.
    void summariseWithLanguageAndModel()
    {
        // mtg-009 has a transcript but no summary and no jobs yet.
        auto opened = open(u"lukas.becker"_s, u"mtg-009"_s);
        auto* screen = opened.screen;
        waitLoaded(screen);
        SummaryPanel* panel = screen->summaryPanel();
        QTRY_VERIFY(panel->summariseButton()->isVisibleTo(screen));
        QVERIFY(!panel->rerunButton()->isVisibleTo(screen));
        auto* nothingYet = panel->body()->findChild<QLabel*>();
        QVERIFY(nothingYet);
        QCOMPARE(nothingYet->text(), u"Für dieses Meeting gibt es noch keine Zusammenfassung."_s);
        m_emulator->clearRecords();
        panel->summariseButton()->click();
        // The options dialog: automatic language preselected, the device's models to choose from.
        QTRY_VERIFY_WITH_TIMEOUT(topSheetOf<SummaryOptionsDialog>(opened.window.get()), 10000);
        auto* dialog = topSheetOf<SummaryOptionsDialog>(opened.window.get());
        QCOMPARE(dialog->languageBox()->currentIndex(), 0);
        QVERIFY(dialog->modelBox()->isEnabled());
        // More than one entry is needed so that choosing the last one below differs from leaving
        // the first.
        QVERIFY(dialog->modelBox()->count() > 1);
        dialog->languageBox()->setCurrentIndex(2);
        dialog->modelBox()->setCurrentIndex(dialog->modelBox()->count() - 1);
        // Read before the click, because the dialog closes once the run starts. Later the value is
        // compared with the request.
        const QString model = dialog->modelBox()->currentData().toString();
        // The blanks at both ends must be gone when the text reaches the device, where "Kurz
        // bitte" is expected.
        dialog->instructions()->setPlainText(u"  Kurz bitte  "_s);
        dialog->summariseButton()->click();
        // The run reaches the device with the choice, and its result shows without user action.
        QJsonObject body;
        // The function is called anew with each try of the macro, and fills body as a side effect
        // when the request is found. The checks below depend on that.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QJsonValue& request : m_emulator->requests())
                    if (request.toObject().value(u"path"_s).toString()
                        == u"/api/v1/sessions/mtg-009/summarize"_s) {
                        body
                            = QJsonDocument::fromJson(request.toObject().value(u"body"_s).toString().toUtf8())
                                  .object();
                        return true;
                    }
                return false;
            }(),
            10000);
        // Entry 2 of the language box stands for English, so the request must carry "en".
        QCOMPARE(body.value(u"language"_s).toString(), u"en"_s);
        QCOMPARE(body.value(u"model"_s).toString(), model);
        QCOMPARE(body.value(u"custom_prompt"_s).toString(), u"Kurz bitte"_s);
        // The fake clock is not moved in this test, so the result has to come in without the
        // screen's poll.
        QTRY_VERIFY_WITH_TIMEOUT(panel->result().has_value(), 30000);
        QTRY_VERIFY(panel->body()->findChild<QLabel*>(u"summaryText"_s));
        QTRY_VERIFY(panel->rerunButton()->isVisibleTo(screen));
    }

    // Lets the first read of the meeting after a summary run fail and checks that the screen
    // repeats it once, after a pause and without showing an error.
    void failureRightAfterARunIsRetriedOnce()
    {
        auto opened = open(u"lukas.becker"_s, u"mtg-009"_s);
        auto* screen = opened.screen;
        waitLoaded(screen);
        SummaryPanel* panel = screen->summaryPanel();
        // Takes the place of the options dialog and answers at once with the default options, so
        // the click starts the run directly.
        panel->setOptionsPicker(
            [](QWidget*, summary::ModelCatalog) -> QCoro::Task<std::optional<summary::SummaryOptions>> {
                co_return summary::SummaryOptions {};
            });
        // The meeting read after the run fails once: the screen asks again 700 ms later.
        m_emulator->addFault(
            { { u"match"_s,
                  QJsonObject { { u"path"_s, u"/api/v1/sessions/mtg-009"_s }, { u"method"_s, u"GET"_s } } },
                { u"count"_s, 1 }, { u"respond"_s, QJsonObject { { u"status"_s, 503 } } } });
        // Cleared after loading, so the reads counted below belong to the time after the run was
        // started.
        m_emulator->clearRecords();
        // Taken as a starting point, because earlier steps may already have counted a change.
        const int changedBefore = m_changed;
        panel->summariseButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_changed > changedBefore, 30000);
        QList<double> times;
        for (const QJsonValue& request : m_emulator->requests())
            if (request.toObject().value(u"path"_s).toString() == u"/api/v1/sessions/mtg-009"_s)
                times.append(request.toObject().value(u"time"_s).toDouble());
        // One failed read and one repeat, no more.
        QCOMPARE(times.size(), 2);
        // The times are seconds as recorded by the emulator. 0.65 leaves a little room below the
        // 700 ms, since arrival times are measured and not the moment of sending.
        QVERIFY2(times.at(1) - times.at(0) >= 0.65, qPrintable(QString::number(times.at(1) - times.at(0))));
        QVERIFY(!screen->hasError());
    }

    void citationScrollsToItsRow()
    {
        // The lower window keeps the list short, so that a row far down starts out of sight.
        auto opened = open(u"anna.schmidt"_s, u"mtg-013"_s, false, { 1280, 700 });
        auto* screen = opened.screen;
        waitLoaded(screen);
        SummaryPanel* panel = screen->summaryPanel();
        QTRY_VERIFY_WITH_TIMEOUT(
            !panel->body()->findChildren<controls::AppButton*>(u"citationChip"_s).isEmpty(), 15000);
        // The chip furthest down the transcript.
        controls::AppButton* chip = nullptr;
        for (auto* candidate : panel->body()->findChildren<controls::AppButton*>(u"citationChip"_s))
            if (!chip || candidate->property("citation").toInt() > chip->property("citation").toInt())
                chip = candidate;
        const int row = chip->property("citation").toInt();
        // The test needs a citation well down the transcript; with an early one the list would not
        // have to scroll.
        QVERIFY2(row > 40, qPrintable(QString::number(row)));
        // The property counts from 0 and the label from 1: row 41 is shown as "Stelle 42".
        QCOMPARE(chip->label(), u"Stelle "_s + QString::number(row + 1));
        TranscriptView* list = screen->transcriptView();
        // Without this, a list that did not scroll at all could pass the check after the click.
        QVERIFY(!list->isRowVisible(row));
        chip->click();
        QTRY_VERIFY(list->isRowVisible(row));
        QCOMPARE(list->currentIndex().row(), row);
        // At about 30 % of the height, unless the list ends before.
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        // Two pixels of tolerance allow for rounding. Near the end the list cannot scroll far
        // enough to lift the row to 30 %, so the scroll bar at its maximum is accepted as well.
        QVERIFY2(std::abs(rect.top() - int(list->viewport()->height() * 0.3)) <= 2
                || list->verticalScrollBar()->value() == list->verticalScrollBar()->maximum(),
            qPrintable(QString::number(rect.top())));
        // A row in the middle lands at 30 %.
        screen->jumpToSegment(60);
        const QRect middle = list->visualRect(list->model()->index(60, 0));
        // Row 60 has enough rows below it, so the exception for the end of the list is not allowed
        // here.
        QVERIFY2(std::abs(middle.top() - int(list->viewport()->height() * 0.3)) <= 2,
            qPrintable(QString::number(middle.top())));
        // A citation beyond the last fragment never becomes a chip.
        for (auto* candidate : panel->body()->findChildren<controls::AppButton*>(u"citationChip"_s))
            QVERIFY(candidate->property("citation").toInt() < list->fragmentCount());
    }

    // Covers both directions between player and transcript: the position moves the highlight, and
    // a click on a row moves the position. The last part checks when the list must not scroll
    // along.
    void playbackHighlightsAndFollowsTheRow()
    {
        auto opened = open(u"anna.schmidt"_s, u"mtg-013"_s, false, { 1280, 700 });
        auto* screen = opened.screen;
        waitLoaded(screen);
        QTRY_VERIFY_WITH_TIMEOUT(screen->isAudioLoaded(), 30000);
        TranscriptView* list = screen->transcriptView();
        const auto& starts = list->transcript()->starts();
        // Real playback moves the highlight along.
        screen->togglePlayback();
        // Waiting until some time has been played shows that the position really moves, and is not
        // just set once.
        QTRY_VERIFY_WITH_TIMEOUT(screen->player()->position() > 1500ms, 15000);
        // Both sides are read again on each try, because the position moves on while the test
        // compares.
        QTRY_COMPARE(list->highlightedRow(), meetings::segmentIndexAt(starts, screen->player()->position()));
        QVERIFY(list->highlightedRow() >= 0);
        screen->togglePlayback();
        // Playback must have stopped before the seeks below; a running player would shift the
        // position between seek and check.
        QTRY_VERIFY(!screen->player()->isPlaying());
        // Seeking into row 120 highlights it and brings it into view (the list followed row 0).
        const int target = 120;
        // Ten milliseconds past the start puts the position clearly inside the row rather than on
        // its edge.
        screen->seek(starts.at(target) + 10ms);
        QCOMPARE(list->highlightedRow(), meetings::segmentIndexAt(starts, starts.at(target) + 10ms));
        QTRY_VERIFY(list->isRowVisible(list->highlightedRow()));
        // A click on a row seeks there.
        const QRect rect = list->visualRect(list->model()->index(list->highlightedRow() + 2, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(list->highlightedRow(), target + 2);
        // The player must jump to the start of the clicked row, not to some point within it.
        QCOMPARE(screen->audioCard()->player()->shownPosition(),
            widgets::formatPlaybackTime(starts.at(target + 2)));
        // Scrolled away, the list stays where the user put it.
        list->verticalScrollBar()->setValue(0);
        const int before = list->verticalScrollBar()->value();
        // The same call scrolled the list a few steps earlier. After the list was scrolled away,
        // it may move the highlight but not the view.
        screen->seek(starts.at(target + 5));
        QCOMPARE(list->verticalScrollBar()->value(), before);
    }

    // Takes one meeting through its whole life, and the steps build on each other: the second
    // rename needs the title from the first, and the deletion ends the meeting. After each change
    // the emulator's own store is compared, not just the screen.
    void renameMoveShareDeleteReachTheDevice()
    {
        auto opened = open(u"anna.schmidt"_s, u"mtg-002"_s);
        auto* screen = opened.screen;
        QWidget* window = opened.window.get();
        waitLoaded(screen);
        // The entry for moving a meeting is of no use before the project list has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(screen->projects().has_value(), 10000);

        // Rename.
        screen->runAction(MeetingAction::rename);
        auto* rename = topSheetOf<controls::TextInputDialog>(window);
        QVERIFY(rename);
        QCOMPARE(rename->field()->text(), screen->meeting().title);
        // The spaces around the new title must be trimmed before it is sent and shown.
        rename->field()->lineEdit()->setText(u"  Neuer Titel  "_s);
        QTest::keyClick(rename->field()->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(screen->titleLabel()->fullText(), u"Neuer Titel"_s, 10000);
        QCOMPARE(contentMeeting(*m_emulator, u"mtg-002"_s).value(u"title"_s).toString(), u"Neuer Titel"_s);
        QVERIFY(m_changed > 0);
        // The same title again sends nothing.
        m_emulator->clearRecords();
        screen->runAction(MeetingAction::rename);
        rename = topSheetOf<controls::TextInputDialog>(window);
        // With its trailing space trimmed, this is the title the meeting already has.
        rename->field()->lineEdit()->setText(u"Neuer Titel "_s);
        rename->saveButton()->click();
        // An absent request cannot be waited for, so the test gives a wrong one 300 ms to appear.
        QTest::qWait(300);
        for (const QJsonValue& request : m_emulator->requests())
            QVERIFY(request.toObject().value(u"method"_s).toString() != u"PATCH"_s);

        // Move into a project anna belongs to: no confirmation.
        screen->runAction(MeetingAction::assignProject);
        auto* select = topSheetOf<controls::SearchableSelectDialog>(window);
        QVERIFY(select);
        // The first choice has an empty value, which stands for no project.
        QCOMPARE(select->visibleValues().first(), QString());
        QTest::keyClicks(select->searchField(), u"Kundenportal"_s);
        // Typing must narrow the list to a single entry before Return takes it.
        QCOMPARE(select->visibleValues(), QStringList { u"prj-kundenportal"_s });
        QTest::keyClick(select->searchField(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(
            screen->meeting().projectId.value_or(QString()), u"prj-kundenportal"_s, 10000);
        QCOMPARE(contentMeeting(*m_emulator, u"mtg-002"_s).value(u"project_id"_s).toString(),
            u"prj-kundenportal"_s);
        QTRY_VERIFY(screen->projectChip()->isVisible());

        // Share with a seeded user, then withdraw it.
        screen->runAction(MeetingAction::share);
        auto* share = topSheetOf<MeetingShareDialog>(window);
        QVERIFY(share);
        QTRY_VERIFY_WITH_TIMEOUT(share->isLoaded(), 10000);
        QVERIFY(share->shares().isEmpty());
        QTRY_VERIFY(share->shareButton()->isEnabled());
        share->shareButton()->click();
        // The list of users opens on top of the share dialog, so it is now the top sheet. The
        // share dialog stays open beneath it.
        auto* users = topSheetOf<controls::SearchableSelectDialog>(window);
        QVERIFY(users);
        QTest::keyClicks(users->searchField(), u"lukas"_s);
        QCOMPARE(users->visibleValues().size(), 1);
        QTest::keyClick(users->searchField(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(share->shares().size(), 1, 10000);
        // The new share can be listed while the dialog is still working, so the test waits for it
        // to be idle before it withdraws the share.
        QTRY_VERIFY(!share->isBusy());
        QVERIFY(contentMeeting(*m_emulator, u"mtg-002"_s)
                    .value(u"shares"_s)
                    .toArray()
                    .contains(u"lukas.becker"_s));
        QCOMPARE(share->withdrawButtons().size(), 1);
        share->withdrawButtons().first()->click();
        QTRY_VERIFY_WITH_TIMEOUT(share->shares().isEmpty() && !share->isBusy(), 10000);
        QVERIFY(contentMeeting(*m_emulator, u"mtg-002"_s).value(u"shares"_s).toArray().isEmpty());
        share->closeButton()->click();
        QTRY_VERIFY(!topSheetOf<MeetingShareDialog>(window));

        // Delete: cancel keeps it, confirm removes it and tells the shell.
        screen->runAction(MeetingAction::deleteMeeting);
        auto* confirm = topSheetOf<controls::ConfirmDialog>(window);
        QVERIFY(confirm);
        // A deletion must be answered by one of the two buttons, so the sheet may not be closed in
        // passing.
        QVERIFY(!confirm->isDismissible());
        confirm->cancelButton()->click();
        QTest::qWait(200);
        QVERIFY(!contentMeeting(*m_emulator, u"mtg-002"_s).isEmpty());
        screen->runAction(MeetingAction::deleteMeeting);
        confirm = topSheetOf<controls::ConfirmDialog>(window);
        confirm->confirmButton()->click();
        // Exactly one call: the cancelled attempt before must not have reported the meeting as
        // gone.
        QTRY_COMPARE_WITH_TIMEOUT(m_gone, 1, 10000);
        QVERIFY(contentMeeting(*m_emulator, u"mtg-002"_s).isEmpty());
    }

    // Taking another person's meeting out of a project can end one's own access to it, so the
    // screen asks before it does so. The move into a project in the test above needs no such
    // question.
    void detachingAnotherOwnersMeetingAsksFirst()
    {
        // anna leads prj-stadtwerke; a meeting of james in it would leave her sight without project.
        const auto created = m_emulator->control("POST", u"/content/meetings"_s,
            QJsonObject { { u"owner"_s, u"james.walker"_s }, { u"id"_s, u"mtg-james"_s },
                { u"project_id"_s, u"prj-stadtwerke"_s }, { u"segments"_s, 8 } });
        QCOMPARE(created.status, 201);
        auto opened = open(u"anna.schmidt"_s, u"mtg-james"_s);
        auto* screen = opened.screen;
        QWidget* window = opened.window.get();
        waitLoaded(screen);
        // The right is optional, and an unknown one does not equal true. So this waits for the
        // real answer and not merely for the project list.
        QTRY_VERIFY_WITH_TIMEOUT(screen->projects().has_value() && screen->projectRight() == true, 10000);
        QVERIFY(actionsOf(screen->actionsMenu()->entries()).contains(MeetingAction::deleteMeeting));
        // The first pass cancels and must leave the project as it was; the second repeats the same
        // steps and confirms.
        for (const bool confirmIt : { false, true }) {
            m_emulator->clearRecords();
            screen->runAction(MeetingAction::assignProject);
            auto* select = topSheetOf<controls::SearchableSelectDialog>(window);
            QVERIFY(select);
            QTest::keyClicks(select->searchField(), u"Kein Projekt"_s);
            QTest::keyClick(select->searchField(), Qt::Key_Return);
            QTRY_VERIFY(topSheetOf<controls::ConfirmDialog>(window));
            auto* confirm = topSheetOf<controls::ConfirmDialog>(window);
            QCOMPARE(confirm->confirmButton()->label(), u"Trotzdem zuordnen"_s);
            (confirmIt ? confirm->confirmButton() : confirm->cancelButton())->click();
            if (!confirmIt) {
                QTest::qWait(300);
                QCOMPARE(contentMeeting(*m_emulator, u"mtg-james"_s).value(u"project_id"_s).toString(),
                    u"prj-stadtwerke"_s);
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(!screen->meeting().projectId, 10000);
        // The key must still be there with a null value. A missing key would be undefined to Qt,
        // and this check would fail.
        QVERIFY(contentMeeting(*m_emulator, u"mtg-james"_s).value(u"project_id"_s).isNull());
    }

    // A newer audio version replaces a download that is still running: the first one's
    // cancellation leaves the new download alone (no error, no second download, no cut).
    void supersededDownloadLeavesTheNewOneAlone()
    {
        // The first request for the artifacts is answered with a single old audio version. Later
        // ones reach the real list, where a newer version takes its place.
        const QString artifacts = u"/api/v1/sessions/mtg-001/artifacts"_s;
        m_emulator->addFault({ { u"match"_s, QJsonObject { { u"path"_s, artifacts } } }, { u"count"_s, 1 },
            { u"respond"_s,
                QJsonObject { { u"status"_s, 200 },
                    { u"json"_s,
                        QJsonObject { { u"artifacts"_s,
                            QJsonArray { QJsonObject {
                                { u"id"_s, u"a-old"_s }, { u"type"_s, u"audio"_s }, { u"version"_s, 1 } } } } } } } } });
        // The old version's body starts and then stalls.
        m_emulator->addFault(
            { { u"match"_s, QJsonObject { { u"path"_s, meetings::downloadPathFor(u"mtg-001", u"a-old") } } },
                { u"respond"_s, QJsonObject { { u"status"_s, 200 }, { u"body"_s, u"RIFF0000WAVEdata"_s } } },
                { u"never_end"_s, true } });
        auto opened = open(u"anna.schmidt"_s, u"mtg-001"_s);
        auto* screen = opened.screen;
        // The old download hangs in its body, so the screen stays in this state until something
        // replaces it.
        QTRY_COMPARE_WITH_TIMEOUT(screen->audioCard()->state(), AudioCard::State::downloading, 15000);
        // Cleared while the old download is still pending, so the count at the end covers the new
        // version only.
        m_emulator->clearRecords();
        mebrix::testing::run(screen->load(true));
        QTRY_COMPARE_WITH_TIMEOUT(screen->audioCard()->state(), AudioCard::State::ready, 30000);
        QVERIFY(screen->isAudioLoaded());
        // Let the old download's end run its course, then reload once more.
        QTest::qWait(300);
        // The version has not changed since the last load, so this reload must keep the player and
        // fetch nothing again.
        mebrix::testing::run(screen->load(true));
        QTest::qWait(300);
        QVERIFY(!screen->hasError());
        QCOMPARE(screen->audioCard()->state(), AudioCard::State::ready);
        // The audio was fetched once (the transcript comes through a download path of its own).
        const auto audio = meetings::latestOfType(screen->artifacts(), meetings::kAudioArtifact);
        QVERIFY(audio);
        const QString audioPath = meetings::downloadPathFor(u"mtg-001", audio->id);
        int downloads = 0;
        // The path is built from the id of the newest audio, so neither the old version nor the
        // transcript is counted.
        for (const QJsonValue& request : m_emulator->requests())
            downloads += request.toObject().value(u"target"_s).toString() == audioPath ? 1 : 0;
        QCOMPARE(downloads, 1);
    }

    // A failed first load has nothing to fall back on and shows the error card. The fault applies
    // once, so a single click on retry must bring the content and take the card away.
    void errorCardRetriesOnce()
    {
        m_emulator->addFault(
            { { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/sessions/mtg-001/artifacts"_s } } },
                { u"count"_s, 1 }, { u"respond"_s, QJsonObject { { u"status"_s, 500 } } } });
        auto opened = open(u"anna.schmidt"_s, u"mtg-001"_s);
        auto* screen = opened.screen;
        QTRY_VERIFY_WITH_TIMEOUT(screen->hasError(), 15000);
        QVERIFY(screen->errorCard()->isVisibleTo(screen));
        QVERIFY(!screen->errorText()->text().isEmpty());
        screen->retryButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!screen->hasError() && screen->transcriptView()->fragmentCount() > 0, 15000);
        QVERIFY(screen->errorCard()->isHidden());
    }

    // The counterpart to the error card: the same failure during a quiet reload must leave the
    // loaded transcript in place and show no error.
    void quietReloadFailureKeepsTheContent()
    {
        auto opened = open(u"anna.schmidt"_s, u"mtg-001"_s);
        auto* screen = opened.screen;
        waitLoaded(screen);
        const int rows = screen->transcriptView()->fragmentCount();
        m_emulator->addFault(
            { { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/sessions/mtg-001/artifacts"_s } } },
                { u"count"_s, 1 }, { u"respond"_s, QJsonObject { { u"status"_s, 500 } } } });
        // Runs the reload to its end, so the checks below are made after the failure and not while
        // it is still on its way.
        mebrix::testing::run(screen->load(true));
        QVERIFY(!screen->hasError());
        QCOMPARE(screen->transcriptView()->fragmentCount(), rows);
    }

    // Tests the layout on both sides of its limit, then the three ways to change the share, by
    // arrow key, End key and mouse, along with what is stored each time.
    void splitFollowsTheWidthAndStoresItsShare()
    {
        auto opened = open(u"anna.schmidt"_s, u"mtg-001"_s);
        auto* screen = opened.screen;
        waitLoaded(screen);
        DetailSplit* split = screen->split();
        // 899 is the last width at which the two parts are stacked. The summary must then end
        // above the transcript's panel.
        split->resize(899, 500);
        QVERIFY(!split->isWide());
        QVERIFY(screen->summaryPanel()->geometry().bottom()
            < screen->transcriptView()->parentWidget()->parentWidget()->geometry().top());
        split->resize(900, 500);
        QVERIFY(split->isWide());
        QVERIFY(split->handle()->isVisibleTo(split));
        // The handle takes 12 of the 900 pixels and the share applies to the other 888: a share of
        // 0.5 would give 444.
        QCOMPARE(screen->summaryPanel()->width(), int(std::lround(split->share() * (900 - 12))));
        // Keyboard on the handle: right widens the summary, End jumps to the limit; stored.
        split->handle()->setFocus();
        const double before = split->share();
        QTest::keyClick(split->handle(), Qt::Key_Right);
        QVERIFY(split->share() > before);
        // The setting is stored with two decimals, while the split keeps its exact share.
        // Comparing the two directly could fail.
        QCOMPARE(m_settings->summarySplit(), std::round(split->share() * 100) / 100);
        QTest::keyClick(split->handle(), Qt::Key_End);
        QCOMPARE(split->share(), 0.75);
        QCOMPARE(m_settings->summarySplit(), 0.75);
        // A drag past the limit is clamped.
        QTest::mousePress(split->handle(), Qt::LeftButton, {}, QPoint(6, 100));
        // From 0.75 the summary is 666 pixels wide. Dragging the handle 806 pixels to the left
        // would make it negative, so the share must stop at the lower limit of 0.25.
        QTest::mouseMove(split->handle(), QPoint(-800, 100));
        QTest::mouseRelease(split->handle(), Qt::LeftButton, {}, QPoint(-800, 100));
        QCOMPARE(split->share(), 0.25);
        QCOMPARE(m_settings->summarySplit(), 0.25);
    }

    void accessibleNamesAndKeyboard_data()
    {
        QTest::addColumn<settings::AppLanguage>("language");
        QTest::newRow("de") << settings::AppLanguage::german;
        QTest::newRow("en") << settings::AppLanguage::english;
    }

    // Walks along the keyboard's own path through the window and asks the accessibility tree for a
    // name at each stop. Afterwards it operates the seek track and the transcript by key alone.
    void accessibleNamesAndKeyboard()
    {
        QFETCH(settings::AppLanguage, language);
        l10n::ActiveLanguage::instance().setSetting(language);
        auto opened = open(u"anna.schmidt"_s, u"mtg-001"_s);
        auto* screen = opened.screen;
        waitLoaded(screen);
        // The player's controls join the focus chain once the audio is there, so the walk must not
        // begin earlier.
        QTRY_VERIFY_WITH_TIMEOUT(screen->isAudioLoaded(), 30000);
        QTRY_VERIFY(
            !screen->summaryPanel()->body()->findChildren<controls::AppButton*>(u"citationChip"_s).isEmpty());
        // Every control the keyboard reaches has a name in the accessibility tree.
        QSet<QWidget*> reached;
        QWidget* start = screen->actionsMenu();
        start->setFocus();
        QWidget* current = start;
        // The walk normally ends when it is back at its start. The limit is for a chain that does
        // not lead back there.
        for (int i = 0; i < 400; ++i) {
            reached.insert(current);
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(current);
            QVERIFY(node);
            const QString name = node->text(QAccessible::Name);
            QVERIFY2(!name.trimmed().isEmpty(),
                qPrintable(u"no name: "_s + QString::fromLatin1(current->metaObject()->className()) + u" "_s
                    + current->objectName()));
            // The chain also contains widgets that Tab would skip: hidden ones, disabled ones and
            // those without tab focus. The inner loop passes over them.
            current = current->nextInFocusChain();
            while (current
                && (!current->isVisible() || !(current->focusPolicy() & Qt::TabFocus)
                    || !current->isEnabled()))
                current = current->nextInFocusChain();
            if (!current || current == start)
                break;
        }
        // Guards the walk itself: had it ended early, the names checked so far would be fine and
        // these controls would have been left out unnoticed.
        QVERIFY(reached.contains(screen->split()->handle()));
        QVERIFY(reached.contains(screen->audioCard()->player()->track()));
        QVERIFY(reached.contains(screen->audioCard()->player()->playButton()));
        QVERIFY(reached.contains(screen->transcriptView()));
        const QString transcriptName
            = QAccessible::queryAccessibleInterface(screen->transcriptView())->text(QAccessible::Name);
        QCOMPARE(
            transcriptName, language == settings::AppLanguage::german ? u"Transkript"_s : u"Transcript"_s);
        const QString handleName
            = QAccessible::queryAccessibleInterface(screen->split()->handle())->text(QAccessible::Name);
        QCOMPARE(handleName,
            language == settings::AppLanguage::german ? u"Trenner zwischen Zusammenfassung und Transkript"_s
                                                      : u"Divider between summary and transcript"_s);
        // The seek track by keyboard moves the player.
        auto* track = screen->audioCard()->player()->track();
        track->setFocus();
        QSignalSpy seeks(screen->audioCard()->player(), &widgets::AudioPlayerBar::seekRequested);
        QTest::keyClick(track, Qt::Key_Right);
        QTRY_VERIFY(!seeks.isEmpty());
        // Enter on a transcript row seeks there.
        TranscriptView* list = screen->transcriptView();
        list->setFocus();
        // Making a row current does not seek by itself; Return on it does. Row 7 must then carry
        // the highlight.
        list->setCurrentIndex(list->model()->index(7, 0));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(list->highlightedRow(), 7);
    }

    // Shares the table of languages, so both tests run once in German and once in English.
    void dialogsNameEveryControl_data() { accessibleNamesAndKeyboard_data(); }

    void dialogsNameEveryControl()
    {
        QFETCH(settings::AppLanguage, language);
        l10n::ActiveLanguage::instance().setSetting(language);
        auto opened = open(u"anna.schmidt"_s, u"mtg-001"_s);
        auto* screen = opened.screen;
        QWidget* window = opened.window.get();
        waitLoaded(screen);
        // Returns the first problem as text, or an empty string. QVERIFY cannot stand in here,
        // because it leaves a function without a value, so the caller checks the text.
        const auto checkNames = [](QWidget* root) {
            int named = 0;
            for (QWidget* widget : root->findChildren<QWidget*>()) {
                if (!widget->isVisible() || !(widget->focusPolicy() & Qt::TabFocus))
                    continue;
                const QString name = QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
                if (name.trimmed().isEmpty())
                    return u"no name: "_s + QString::fromLatin1(widget->metaObject()->className()) + u" "_s
                        + widget->objectName();
                // Counted so that a dialog with nothing to reach is reported as a problem instead
                // of passing with no name checked.
                ++named;
            }
            return named > 0 ? QString() : u"nothing to reach"_s;
        };
        screen->runAction(MeetingAction::share);
        auto* share = topSheetOf<MeetingShareDialog>(window);
        QVERIFY(share);
        // A dialog without shares would lack the rows and their withdraw buttons, so at least one
        // share must be listed before the names are checked.
        QTRY_VERIFY_WITH_TIMEOUT(share->isLoaded() && !share->shares().isEmpty(), 10000);
        QString problem = checkNames(share);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        share->closeButton()->click();
        QTRY_VERIFY(!topSheetOf<MeetingShareDialog>(window));
        // Asking for a new run of one part also opens the options dialog first.
        screen->summaryPanel()->queue({ u"tasks"_s });
        QTRY_VERIFY_WITH_TIMEOUT(topSheetOf<SummaryOptionsDialog>(window), 10000);
        auto* options = topSheetOf<SummaryOptionsDialog>(window);
        problem = checkNames(options);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(QAccessible::queryAccessibleInterface(options->instructions())->text(QAccessible::Name),
            language == settings::AppLanguage::german ? u"Zusätzliche Anweisungen (optional)"_s
                                                      : u"Additional instructions (optional)"_s);
        options->cancelButton()->click();
        QTRY_VERIFY(!topSheetOf<SummaryOptionsDialog>(window));
    }

    // Renders the detail in each state, in both languages and themes, when MEBRIX_SHOTS_DIR is set.
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("MEBRIX_SHOTS_DIR");
        // Writing pictures is not part of a normal run, so the test is skipped unless a folder is
        // named.
        if (folder.isEmpty())
            QSKIP("set MEBRIX_SHOTS_DIR to write the pictures");
        QDir().mkpath(folder);
        const QList<std::pair<QString, QString>> states { { u"complete"_s, u"mtg-001"_s },
            { u"failed"_s, u"mtg-006"_s }, { u"no-summary"_s, u"mtg-009"_s },
            { u"jobs-failed"_s, u"mtg-008"_s }, { u"processing"_s, u"mtg-005"_s } };
        for (const bool dark : { false, true }) {
            const theme::MebrixTheme look { dark ? theme::MebrixColors::dark() : theme::MebrixColors::light(),
                dark };
            // The theme has to be set in both places: the current theme the widgets ask for, and
            // the look of the application as a whole.
            theme::CurrentTheme::instance().setTheme(look);
            widgets::applyApplicationTheme(look);
            for (const auto language : { settings::AppLanguage::german, settings::AppLanguage::english }) {
                l10n::ActiveLanguage::instance().setSetting(language);
                for (const auto& [state, id] : states) {
                    // Reset for each picture, because the processing state changes the meeting and
                    // the emulator's timing, which would show in the pictures after it.
                    m_emulator->reset();
                    const QString user = id == u"mtg-006"_s ? u"lukas.becker"_s
                        : id == u"mtg-008"_s                ? u"james.walker"_s
                        : id == u"mtg-009"_s                ? u"lukas.becker"_s
                                                            : u"anna.schmidt"_s;
                    // The stages are made to hang before the meeting is put into one below.
                    // Otherwise it could run on and finish before the picture is taken.
                    if (state == u"processing"_s)
                        m_emulator->control(
                            "POST", u"/processing"_s, QJsonObject { { u"stage_seconds"_s, u"hang"_s } });
                    if (state == u"processing"_s)
                        m_emulator->control("PATCH", u"/content/meetings/mtg-005"_s,
                            QJsonObject { { u"stage"_s, u"transcribing"_s } });
                    auto opened = open(user, id, false, { 1280, 800 });
                    waitLoaded(opened.screen);
                    // Real time for what still arrives after waitLoaded(). The complete meeting
                    // gets longer, as it has audio to load as well.
                    QTest::qWait(state == u"complete"_s ? 2500 : 600);
                    const QString name = u"%1/%2-%3-%4.png"_s.arg(folder, state,
                        language == settings::AppLanguage::german ? u"de"_s : u"en"_s,
                        dark ? u"dark"_s : u"light"_s);
                    QVERIFY(opened.window->grab().save(name));
                    if (state == u"complete"_s) {
                        // 860 pixels less 24 on each side leave 812, below the 900 at which the
                        // two parts stand side by side. So this second picture shows the stacked
                        // layout.
                        opened.window->resize(860, 900);
                        QTest::qWait(300);
                        // The ending of four characters is cut off first: complete-de-light.png
                        // becomes complete-de-light-narrow.png.
                        opened.window->grab().save(name.chopped(4) + u"-narrow.png"_s);
                    }
                }
            }
        }
        // The theme applies to the whole application and init() does not reset it, so the light
        // one is put back here.
        const theme::MebrixTheme light { theme::MebrixColors::light(), false };
        theme::CurrentTheme::instance().setTheme(light);
        widgets::applyApplicationTheme(light);
    }
};

QTEST_MAIN(TestMeetingDetail)
#include "test_meeting_detail.moc"
