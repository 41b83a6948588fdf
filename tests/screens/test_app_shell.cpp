// The app shell against the appliance emulator and its demo data, over real TLS: meetings grouped
// in the sidebar and the meetings area, grouping and order stored, search, opening a meeting and
// going back, the reachability banner and the knock, and what each kind of account sees.
#include "support/coro_test.h"
#include "support/empty_trust_store.h"
#include "support/accessible_controls.h"
#include "support/emulator.h"

#include "controls/app_button.h"
#include "controls/app_text_field.h"
#include "controls/modal_sheet.h"
#include "l10n/active_language.h"
#include "lists/shared_meeting_list.h"
#include "lists/shared_project_list.h"
#include "pairing/pairing_service.h"
#include "recording/kept_recordings.h"
#include "recording/recording_session.h"
#include "recording/scripted_mic_capture.h"
#include "recording/session_client.h"
#include "screens/overview/overview_area.h"
#include "screens/recording/recording_start_dialog.h"
#include "screens/settings/administration_entry.h"
#include "screens/settings/settings_screen.h"
#include "screens/shell/app_shell.h"
#include "screens/shell/app_sidebar.h"
#include "screens/shell/job_watch_scope.h"
#include "screens/shell/kept_recordings_banner.h"
#include "screens/shell/meeting_controls.h"
#include "screens/shell/meeting_row.h"
#include "screens/shell/meetings_area.h"
#include "screens/shell/needs_device.h"
#include "screens/shell/recording_scope.h"
#include "screens/shell/screen_frame.h"
#include "screens/shell/shell_areas.h"
#include "screens/shell/sidebar_meetings.h"
#include "screens/shell/unreachable_banner.h"
#include "settings/key_value_store.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"
#include "status/reachability.h"
#include "summary/job_watch.h"
#include "theme/mebrix_theme.h"
#include "trust/trust_store.h"
#include "widgets/apply_theme.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <array>

using namespace mebrix;
using namespace mebrix::screens;
using mebrix::testing::Emulator;
using namespace Qt::StringLiterals;
using mebrix::testing::AccessibleControl;
using mebrix::testing::collectControls;

namespace {

} // namespace

// Drives a real AppShell against one emulator that lives for the whole run, with settings kept in
// an in-memory store. openShell() signs a user in and returns at once, so tests wait with the QTRY
// macros while answers arrive through the event loop. Before each test init() clears the emulator
// and the reachability state. Settings, language, theme and knock interval are shared by the
// process and not cleared there, so a test that changes one puts it back itself. The kept
// recording test builds its banner alone, without a shell.
class TestAppShell : public QObject {
    Q_OBJECT

    std::unique_ptr<Emulator> m_emulator;
    // Outlives every SettingsService loaded from it, which is what lets restartSettings() show
    // that a choice was stored and not just held in memory.
    std::shared_ptr<settings::InMemoryKeyValueStore> m_store;
    // SettingsScope receives only a raw pointer to this object, so the scope is set to null before
    // the service is replaced or destroyed.
    std::unique_ptr<settings::SettingsService> m_settings;

    // The caller owns the shell. It comes back shown but usually not loaded: wait for isBuilt()
    // before asking for its parts. The emulator must already be running, since port, fingerprint
    // and token are read from it here.
    std::unique_ptr<AppShell> openShell(const QString& username)
    {
        ConnectedAppliance appliance;
        appliance.peer.name = u"Demo"_s;
        appliance.peer.host = u"127.0.0.1"_s;
        appliance.peer.port = m_emulator->port();
        // Fingerprint and token come straight from the emulator, so the shell starts out connected
        // and signed in without a pairing or login step in the test.
        appliance.connection = { u"127.0.0.1"_s, m_emulator->port(), std::nullopt, m_emulator->fingerprint(),
            m_emulator->tokenFor(username) };
        appliance.username = username;
        auto shell = std::make_unique<AppShell>(
            appliance, pairing::PairingService(std::make_shared<testing::EmptyTrustStore>()));
        shell->resize(1280, 800);
        shell->show();
        // Keyboard focus belongs to the active window, so tests that type or press Tab need the
        // shell to be that window.
        QApplication::setActiveWindow(shell.get());
        return shell;
    }

    // Plays the part of an app restart: a fresh service is loaded from the same store, so only
    // what was really stored survives.
    void restartSettings()
    {
        // Must come first: the assignment below destroys the old service, and the scope would
        // otherwise still point to it.
        settings::SettingsScope::install(nullptr);
        // waitFor() runs an event loop until the coroutine is done, so the service is complete
        // when this line returns.
        m_settings = QCoro::waitFor(settings::SettingsService::load(m_store));
        // The avatar offer is not what these tests look at.
        for (const QString& name : { u"anna.schmidt"_s, u"admin"_s })
            m_settings->markAvatarPromptSeen(name);
        // Installed only after both accounts are marked, so a shell that reads the scope finds the
        // avatar offer already dealt with.
        settings::SettingsScope::install(m_settings.get());
    }

private Q_SLOTS:
    // Runs once, before all tests. German is the language the tests take for granted, since they
    // compare literal German labels, so a test that switches to English has to switch back.
    void initTestCase()
    {
        m_emulator = std::make_unique<Emulator>();
        QVERIFY2(m_emulator->start(), qPrintable(m_emulator->error()));
        m_store = std::make_shared<settings::InMemoryKeyValueStore>();
        restartSettings();
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
    }

    // Takes things down in dependency order: the scope's pointer first, then the service it
    // pointed to, then the emulator.
    void cleanupTestCase()
    {
        settings::SettingsScope::install(nullptr);
        m_settings.reset();
        m_emulator.reset();
    }

    // Qt Test calls this before each test function and before each data row. Without the
    // reachability reset, a device seen as gone in one test would still count as gone in the next.
    void init()
    {
        status::Reachability::instance().resetForTesting();
        // The arrow calls the emulator's own reset() and keeps the object. The dot form in
        // cleanupTestCase() destroys it.
        m_emulator->reset();
    }

    // One long sequence in which later steps build on earlier ones: the number of meetings counted
    // in the first shell is the measure for the search in the second, and the restart between them
    // checks what was stored.
    void meetingsGroupedSearchedOpenedAndClosed()
    {
        auto shell = openShell(u"anna.schmidt"_s);
        // The QTRY macros keep processing events until the condition holds or the time in
        // milliseconds is up. On failure they return from the function, which is why they stand in
        // void test functions.
        QTRY_VERIFY_WITH_TIMEOUT(shell->isBuilt(), 15000);
        QCOMPARE(shell->area(), ShellArea::overview);
        // Points into the shell and is gone with it. After the restart below, both this and the
        // area pointer are fetched again from the new shell.
        SidebarMeetings* sidebar = shell->sidebar()->meetingList();
        QTRY_VERIFY_WITH_TIMEOUT(sidebar->isLoaded() && !sidebar->rows().isEmpty(), 15000);
        // Grouped by time: today comes first.
        QCOMPARE(sidebar->groupLabels().first(), u"Heute"_s);
        QVERIFY(sidebar->groupLabels().contains(u"Älter"_s));

        shell->sidebar()->showAllItem()->click();
        QCOMPARE(shell->area(), ShellArea::meetings);
        QVERIFY(shell->sidebar()->showAllItem()->isSelected());
        MeetingsArea* area = shell->meetingsArea();
        QTRY_COMPARE_WITH_TIMEOUT(area->body(), MeetingsArea::Body::groups, 15000);
        QCOMPARE(area->groupLabels().first(), u"Heute"_s);
        // The unfiltered count. The search has to go below it and return to exactly this number
        // once the field is cleared.
        const int all = int(area->visibleMeetings().size());
        QVERIFY(all > 5);

        // By project: both lists regroup, and the choice is stored.
        QTRY_VERIFY(area->groupingToggle()->buttonFor(u"byProject"_s)->isEnabled());
        QTest::mouseClick(area->groupingToggle()->buttonFor(u"byProject"_s), Qt::LeftButton);
        // Checked without waiting, so the setting has to be written by the time the click returns.
        // The regrouping of the two lists may take longer and is waited for.
        QCOMPARE(m_settings->meetingGrouping(), settings::MeetingGrouping::byProject);
        QTRY_VERIFY(area->groupLabels().contains(u"Stadtwerke Relaunch"_s));
        QVERIFY(area->groupLabels().contains(u"Ohne Projekt"_s));
        QTRY_VERIFY(sidebar->groupLabels().contains(u"Stadtwerke Relaunch"_s));
        // By activity from the sidebar's compact toggle.
        QTest::mouseClick(sidebar->groupingToggle()->buttonFor(u"byActivity"_s), Qt::LeftButton);
        QCOMPARE(m_settings->meetingGrouping(), settings::MeetingGrouping::byActivity);
        // The click was on the sidebar's toggle, yet the area has to follow: both views obey the
        // one stored setting, and the area's own toggle shows the new value too.
        QTRY_VERIFY(!area->groupLabels().contains(u"Stadtwerke Relaunch"_s));
        QCOMPARE(area->groupingToggle()->value(), u"byActivity"_s);
        // The order flips and is stored.
        area->sortButton()->button()->click();
        QCOMPARE(m_settings->meetingSort(), settings::MeetingSortOrder::oldestFirst);
        // The click was on the area's button, and the sidebar's button has to show the new order
        // as well.
        QCOMPARE(sidebar->sortButton()->button()->label(), u"Älteste zuerst"_s);

        // A restart (settings read again from the same store) keeps both.
        shell.reset();
        // The old shell is already destroyed here, so none of its widgets is left when the service
        // is replaced.
        restartSettings();
        QCOMPARE(m_settings->meetingGrouping(), settings::MeetingGrouping::byActivity);
        QCOMPARE(m_settings->meetingSort(), settings::MeetingSortOrder::oldestFirst);
        // Back to the starting values before the second shell opens. The store and the service are
        // shared with the tests that follow, and init() does not reset them.
        m_settings->setMeetingGrouping(settings::MeetingGrouping::byTime);
        m_settings->setMeetingSort(settings::MeetingSortOrder::newestFirst);

        shell = openShell(u"anna.schmidt"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shell->isBuilt(), 15000);
        shell->_go(ShellArea::meetings);
        area = shell->meetingsArea();
        sidebar = shell->sidebar()->meetingList();
        QTRY_COMPARE_WITH_TIMEOUT(area->body(), MeetingsArea::Body::groups, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!sidebar->rows().isEmpty(), 15000);

        // Every keystroke filters, in any case, anywhere in the title.
        area->searchField()->lineEdit()->setFocus();
        // Sends one key press per character, so the filter runs on "S", "ST", "STA" and so on.
        // Capitals are typed on purpose: "STADT" has to find titles that contain "Stadt".
        QTest::keyClicks(area->searchField()->lineEdit(), u"STADT"_s);
        QVERIFY(!area->visibleMeetings().isEmpty());
        QVERIFY(area->visibleMeetings().size() < all);
        for (const meetings::Meeting& meeting : area->visibleMeetings())
            QVERIFY(meeting.title.contains(u"stadt"_s, Qt::CaseInsensitive));
        // Adds to what is already typed. The field now holds "STADT-nirgends", which no title
        // contains, so the body changes from groups to the empty search.
        QTest::keyClicks(area->searchField()->lineEdit(), u"-nirgends"_s);
        QCOMPARE(area->body(), MeetingsArea::Body::emptySearch);
        area->searchField()->lineEdit()->clear();
        QCOMPARE(area->visibleMeetings().size(), all);

        // A group collapses and stays collapsed across a search.
        GroupHeader* today = area->groupHeaders().first();
        QTest::mouseClick(today, Qt::LeftButton);
        // Asks for the headers again and does not read the pointer taken before the click, so the
        // check holds even if the area has rebuilt its rows.
        QTRY_VERIFY(area->groupHeaders().first()->isCollapsed());

        // Open a meeting from the area: detail with its key, marked in the sidebar, back again.
        MeetingRow* row = area->rows().first();
        // A copy, so the id and title stay valid whatever happens to the row once the click has
        // opened the detail.
        const meetings::Meeting chosen = row->meeting();
        QTest::mouseClick(row, Qt::LeftButton);
        // For the id mtg-001 the key reads "meeting:mtg-001:". The closing colon belongs to the
        // key even though nothing follows it here.
        QCOMPARE(detailKey(shell->detail()), u"meeting:"_s + chosen.id + u':');
        QVERIFY(shell->detailPage());
        QCOMPARE(shell->detailPage()->frame()->titleLabel()->text(), chosen.title);
        QCOMPARE(shell->detailPage()->frame()->backButton()->label(), u"Zurück zu den Aufnahmen"_s);
        QTRY_VERIFY(std::any_of(sidebar->rows().cbegin(), sidebar->rows().cend(),
            [&](MeetingRow* r) { return r->isCurrent() && r->meeting().id == chosen.id; }));
        shell->detailPage()->frame()->backButton()->click();
        QVERIFY(!hasDetail(shell->detail()));
        QCOMPARE(shell->area(), ShellArea::meetings);
        QTRY_VERIFY(std::none_of(
            sidebar->rows().cbegin(), sidebar->rows().cend(), [](MeetingRow* r) { return r->isCurrent(); }));
    }

    // The sidebar, the meetings area and the overview show one shared list of each kind: signing
    // in asks once for the meetings and once for the projects, and every change once more.
    void listsAreLoadedOncePerChangeForAllViews()
    {
        // Starts the count from zero before the shell opens, so the first load is included in the
        // numbers below.
        m_emulator->clearRecords();
        auto shell = openShell(u"anna.schmidt"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shell->isBuilt(), 15000);
        const QString bearer = u"Bearer "_s + shell->appliance().connection.token;
        // Counts GET requests sent with this shell's token. The path is compared as a whole, so a
        // request for something below /api/v1/sessions does not count as loading the list.
        const auto count = [&](const QString& path) {
            int n = 0;
            for (const QJsonValue& request : m_emulator->requests()) {
                if (request[u"headers"_s][u"authorization"_s].toString() == bearer
                    && request[u"method"_s].toString() == u"GET"_s && request[u"path"_s].toString() == path)
                    ++n;
            }
            return n;
        };
        // True once both shared lists are idle and the views have taken over the answer. The idle
        // flags alone would not show that the sidebar and the area have caught up.
        const auto settled = [&] {
            return !shell->meetingList()->isLoading() && !shell->projectList()->isLoading()
                && shell->sidebar()->meetingList()->isLoaded()
                && shell->meetingsArea()->body() == MeetingsArea::Body::groups;
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 15000);
        QCOMPARE(count(u"/api/v1/sessions"_s), 1);
        QCOMPARE(count(u"/api/v1/projects"_s), 1);
        // Every view shows the same answer.
        QCOMPARE(shell->sidebar()->meetingList()->meetings().size(),
            shell->meetingList()->page()->meetings.size());
        QCOMPARE(
            shell->meetingsArea()->visibleMeetings().size(), shell->meetingList()->page()->meetings.size());
        QCOMPARE(shell->overviewArea()->recent(), OverviewArea::Recent::meetings);
        QCOMPARE(shell->overviewArea()->total(), shell->meetingList()->page()->total);
        // The overview shows only five meetings while its total gives the full number, so the demo
        // data must hold at least five for this user.
        QCOMPARE(shell->overviewArea()->shownMeetings().size(), 5);

        // Going to another area is one change: one more request of each kind, not one per view.
        shell->_go(ShellArea::meetings);
        // The count is part of the condition because right after _go() the views can still look
        // settled with the old answer. Only a second request shows that the new load has begun,
        // and settled() then waits for its end.
        QTRY_VERIFY_WITH_TIMEOUT(count(u"/api/v1/projects"_s) == 2 && settled(), 15000);
        QCOMPARE(count(u"/api/v1/sessions"_s), 2);
        // Only the meetings changed: the projects are not asked for again.
        shell->_reloadMeetings();
        QTRY_VERIFY_WITH_TIMEOUT(count(u"/api/v1/sessions"_s) == 3 && settled(), 15000);
        // Read after settled(), which also waits for the project list, so a projects request
        // started by the reload would be in the count by now.
        QCOMPARE(count(u"/api/v1/projects"_s), 2);
        // The area's reload button reloads the shared list, which every view follows.
        QTRY_VERIFY(shell->meetingsArea()->reloadButton()->isEnabled());
        shell->meetingsArea()->reloadButton()->click();
        // The whole tally for sessions is 1 on signing in, 2 after the change of area, 3 after
        // _reloadMeetings() and 4 after the button.
        QTRY_VERIFY_WITH_TIMEOUT(count(u"/api/v1/sessions"_s) == 4 && settled(), 15000);
    }

    void unreachableDeviceShowsTheBannerAndTheKnockClearsIt()
    {
        // Shortened so that the return of the device is noticed well within the waiting time. The
        // instance is shared by the process, so the normal interval is set again at the end.
        status::Reachability::instance().setKnockInterval(std::chrono::milliseconds(300));
        auto shell = openShell(u"anna.schmidt"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shell->isBuilt(), 15000);
        // The first load has to be over before the device goes away, so that the failures below
        // come from the switched-off listener and the sidebar has content to dim.
        QTRY_VERIFY_WITH_TIMEOUT(shell->sidebar()->meetingList()->isLoaded(), 15000);
        QVERIFY(!shell->banner()->isVisible());

        // The device goes away: its listener closes, new connections are refused.
        QCOMPARE(m_emulator->control("POST", u"/power"_s, QJsonObject { { u"on"_s, false } }).status, 200);
        shell->_dataChanged(); // the shared meeting and project lists: two failed requests
        // Waited for, because the state changes only when failed requests have come back, not when
        // the listener closes.
        QTRY_VERIFY_WITH_TIMEOUT(!status::Reachability::instance().reachable(), 20000);
        // No waiting from here on: banner, dimming and disabled button must have followed by the
        // time reachable() reads false.
        QVERIFY(shell->banner()->isVisible());
        QCOMPARE(shell->banner()->label()->text(),
            u"Das Gerät ist gerade nicht erreichbar, es wird automatisch erneut versucht."_s);
        QVERIFY(shell->sidebarGuard()->isDimmed());
        QCOMPARE(shell->sidebarGuard()->shownOpacity(), NeedsDevice::dimmedOpacity);
        QVERIFY(!shell->sidebar()->settingsButton()->isEnabled());
        // Read separately from isEnabled() because this is the state a screen reader gets.
        QAccessibleInterface* face
            = QAccessible::queryAccessibleInterface(shell->sidebar()->settingsButton());
        QVERIFY(face->state().disabled);
        QCOMPARE(shell->sidebarGuard()->toolTip(),
            u"Dafür wird das Gerät gebraucht. Sobald es wieder antwortet, geht es von selbst weiter."_s);

        // Back again: the next knock clears the banner without anybody doing anything.
        QCOMPARE(m_emulator->control("POST", u"/power"_s, QJsonObject { { u"on"_s, true } }).status, 200);
        // The emulator's control requests still work while the power is off, which is how the test
        // can switch it on again. Nothing in the shell is touched, so only the knock can bring
        // this change.
        QTRY_VERIFY_WITH_TIMEOUT(status::Reachability::instance().reachable(), 15000);
        QVERIFY(!shell->banner()->isVisible());
        QVERIFY(!shell->sidebarGuard()->isDimmed());
        QVERIFY(shell->sidebar()->settingsButton()->isEnabled());
        status::Reachability::instance().setKnockInterval(status::Reachability::kKnockInterval);
    }

    // Follows one busy meeting through both lists: held in summarizing, it must show the ring in
    // the sidebar and the area, then lose it in both. mtg-001 is the counter-check that the ring
    // goes by meeting and does not light up everywhere.
    void summaryRingWhileTheDeviceSummarises()
    {
        // Work that stands still until released, on a meeting of anna's.
        QCOMPARE(
            m_emulator->control("POST", u"/processing"_s, QJsonObject { { u"stage_seconds"_s, u"hang"_s } })
                .status,
            200);
        // Created only after processing was told to hang. The other way round, the summary could
        // be finished before the shell ever saw it running.
        QCOMPARE(m_emulator
                     ->control("POST", u"/content/meetings"_s,
                         QJsonObject { { u"owner"_s, u"anna.schmidt"_s }, { u"id"_s, u"mtg-busy"_s },
                             { u"title"_s, u"Quartalsplanung"_s }, { u"stage"_s, u"summarizing"_s },
                             { u"segments"_s, 8 } })
                     .status,
            201);
        auto shell = openShell(u"anna.schmidt"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shell->isBuilt(), 15000);
        SidebarMeetings* sidebar = shell->sidebar()->meetingList();
        QTRY_VERIFY_WITH_TIMEOUT(sidebar->isLoaded(), 15000);
        // Returns null when no row has the id. Callers look the row up afresh each time and do not
        // keep the pointer, since a reload may replace the rows.
        const auto rowOf = [](const QList<MeetingRow*>& rows, const QString& id) -> MeetingRow* {
            for (MeetingRow* row : rows)
                if (row->meeting().id == id)
                    return row;
            return nullptr;
        };
        // Waits for the row to exist before the next line uses it: the lookup gives null until the
        // meeting has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(sidebar->rows(), u"mtg-busy"_s), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(sidebar->rows(), u"mtg-busy"_s)->isSummaryBusy(), 15000);
        QVERIFY(!rowOf(sidebar->rows(), u"mtg-001"_s)->isSummaryBusy());
        // The rows take their ring from the watch found through the widget tree. It may be absent,
        // hence the null check before it is asked.
        summary::JobWatch* watch = JobWatchScope::maybeOf(sidebar);
        QVERIFY(watch && watch->isBusy(u"mtg-busy"_s));

        // The meetings area shows the same ring.
        shell->_go(ShellArea::meetings);
        QTRY_COMPARE_WITH_TIMEOUT(shell->meetingsArea()->body(), MeetingsArea::Body::groups, 15000);
        QTRY_VERIFY(rowOf(shell->meetingsArea()->rows(), u"mtg-busy"_s)->isSummaryBusy());

        // Released: once the lists fetch again, the ring is gone.
        QCOMPARE(
            m_emulator->control("POST", u"/processing"_s, QJsonObject { { u"stage_seconds"_s, 0 } }).status,
            200);
        // Asks the emulator directly and not the shell, so the answer does not depend on what the
        // lists have fetched. An unknown id gives an empty string, which never equals "completed",
        // so the wait simply goes on.
        const auto statusOf = [this](const QString& id) {
            for (const QJsonValue& m :
                m_emulator->control("GET", u"/content"_s).body[u"meetings"_s].toArray())
                if (m[u"id"_s].toString() == id)
                    return m[u"status"_s].toString();
            return QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(u"mtg-busy"_s), u"completed"_s, 20000);
        // Comes after the status has reached completed. A reload before that could fetch the
        // meeting while it is still summarizing and leave the ring on.
        shell->_reloadMeetings();
        QTRY_VERIFY_WITH_TIMEOUT(!rowOf(sidebar->rows(), u"mtg-busy"_s)->isSummaryBusy(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !rowOf(shell->meetingsArea()->rows(), u"mtg-busy"_s)->isSummaryBusy(), 15000);
    }

    // Each row runs the test once in its language, with init() before it. Labels differ in length
    // and wording, so names and layout are checked for both.
    void controlsAreNamedAndReachableInReadingOrder_data()
    {
        QTest::addColumn<settings::AppLanguage>("language");
        QTest::newRow("de") << settings::AppLanguage::german;
        QTest::newRow("en") << settings::AppLanguage::english;
    }

    // Works in three passes. The accessibility tree is read and every control must have a name;
    // Tab is pressed until the focus is back at the start, which records the visited widgets; then
    // their positions are compared, sidebar and content each from top to bottom. All lists must be
    // loaded first, because rows arriving in the middle of the walk would change the focus chain.
    void controlsAreNamedAndReachableInReadingOrder()
    {
        QFETCH(settings::AppLanguage, language);
        l10n::ActiveLanguage::instance().setSetting(language);
        auto shell = openShell(u"anna.schmidt"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shell->isBuilt(), 15000);
        shell->_go(ShellArea::meetings);
        QTRY_COMPARE_WITH_TIMEOUT(shell->meetingsArea()->body(), MeetingsArea::Body::groups, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(shell->sidebar()->meetingList()->isLoaded(), 15000);
        // This button is enabled only once the projects are known. Enabled later, it would join
        // the focus chain during the walk.
        QTRY_VERIFY(shell->meetingsArea()->groupingToggle()->buttonFor(u"byProject"_s)->isEnabled());

        // Names, read from the accessibility tree.
        QList<AccessibleControl> controls;
        collectControls(QAccessible::queryAccessibleInterface(shell.get()), controls);
        // Keeps the loop below from passing on an empty or nearly empty tree.
        QVERIFY(controls.size() > 20);
        for (const AccessibleControl& control : controls)
            QVERIFY2(!control.name.trimmed().isEmpty(),
                qPrintable(u"no name: "_s + QString::fromLatin1(control.object->metaObject()->className())
                    + u' ' + control.object->objectName()));

        // Tab walks every control once, sidebar first, then the content from top to bottom.
        QWidget* first = shell->sidebar()->nextInFocusChain();
        while (first && !((first->focusPolicy() & Qt::TabFocus) && first->isEnabled() && first->isVisible()))
            first = first->nextInFocusChain();
        QVERIFY(first);
        QApplication::setActiveWindow(shell.get());
        // focusWidget() gives a widget only while one of the application's windows is active, so
        // the walk cannot begin before this.
        QVERIFY(QTest::qWaitForWindowActive(shell.get()));
        first->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), first);
        QList<QWidget*> visited;
        // Ends when the focus is back at the first widget. A walk A, B, C, A ends well, while A,
        // B, C, B fails at the second B because it would never get back to A. The 400 is an upper
        // bound on key presses.
        for (int i = 0; i < 400; ++i) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            if (!visited.isEmpty() && focused == visited.first())
                break;
            QVERIFY2(!visited.contains(focused), "Tab visits a control twice before coming back");
            visited << focused;
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(focused);
            QVERIFY2(face && !face->text(QAccessible::Name).trimmed().isEmpty(),
                qPrintable(u"focusable without a name: "_s
                    + QString::fromLatin1(focused->metaObject()->className()) + u' '
                    + focused->objectName()));
            // Sent to the focused widget itself. The next round reads where the focus went.
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        QVERIFY(visited.size() > 10);
        // In shell coordinates, like every position compared below. QRect::right() is the last
        // column inside: a sidebar 280 wide at x 0 gives 279, so content starting at 280 does not
        // count as sidebar.
        const QRect sidebarBox(shell->sidebar()->mapTo(shell.get(), QPoint()), shell->sidebar()->size());
        // A list that scrolls reads as one block at its place on the page, its rows in their order.
        const auto readingPlace = [&](QWidget* widget) {
            // Ends up as the outermost scroll area between the widget and the shell, because the
            // loop goes on overwriting it on the way up. Without a scroll area it stays the widget
            // itself.
            QWidget* block = widget;
            for (QWidget* w = widget->parentWidget(); w && w != shell.get(); w = w->parentWidget())
                if (qobject_cast<QAbstractScrollArea*>(w))
                    block = w;
            // A plain widget is placed by its centre. A scroll area is placed by its corner, so
            // that a tall list sorts by where it begins: QSize() is -1 by -1, which puts the
            // centre of a block at (300, 120) at (299, 119).
            const QRect outer(
                block->mapTo(shell.get(), QPoint()), block == widget ? widget->size() : QSize());
            // The place inside the block, measured at the left edge and half the height of the
            // widget. It stays zero for a widget outside any scroll area.
            const QPoint inner
                = block == widget ? QPoint() : widget->mapTo(block, QPoint(0, widget->height() / 2));
            // Vertical before horizontal in both pairs, which is the order the comparison below
            // relies on.
            return std::array { outer.center().y(), outer.center().x(), inner.y(), inner.x() };
        };
        // Compares the block pair first, then the pair inside it. Heights within 4 pixels count as
        // one line, where x decides: {100, 50} against {103, 40} is one line and out of order, as
        // 50 is right of 40. {100, 50} against {106, 10} differs by 6, so the height decides and
        // the order is right.
        const auto before = [](const std::array<int, 4>& a, const std::array<int, 4>& b) {
            for (int i = 0; i < 4; i += 2) {
                if (qAbs(a[i] - b[i]) > 4)
                    return a[i] < b[i];
                if (a[i + 1] != b[i + 1])
                    return a[i + 1] < b[i + 1];
            }
            // Two equal places count as in order, so controls lying exactly on top of each other
            // do not fail the test.
            return true;
        };
        bool inContent = false;
        bool started = false;
        std::array<int, 4> last {};
        QWidget* previous = nullptr;
        for (QWidget* widget : std::as_const(visited)) {
            // The walk may pass through other top-level windows, whose positions cannot be mapped
            // to the shell.
            if (widget->window() != shell.get())
                continue;
            // Left of the sidebar's edge (its list scrolls, so rows may lie below its box).
            const bool sidebarSide = widget->mapTo(shell.get(), QPoint()).x() < sidebarBox.right();
            QVERIFY2(!(inContent && sidebarSide),
                qPrintable(u"Tab returns to the sidebar after the content: "_s
                    + QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name)));
            // The first control of the content starts a new comparison. It usually lies higher
            // than the last one of the sidebar and would otherwise be reported as out of order.
            if (!sidebarSide && !inContent) {
                inContent = true;
                started = false;
            }
            const auto place = readingPlace(widget);
            const auto describe = [](QWidget* w, const std::array<int, 4>& at) {
                return QString::fromLatin1(w->metaObject()->className()) + u" \""_s
                    + QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name) + u"\" at "_s
                    + u"%1,%2 / %3,%4"_s.arg(at[0]).arg(at[1]).arg(at[2]).arg(at[3]);
            };
            QVERIFY2(!started || before(last, place),
                qPrintable(u"out of reading order: "_s + describe(widget, place) + u" after "_s
                    + (previous ? describe(previous, last) : QString())));
            last = place;
            previous = widget;
            started = true;
        }
        // Without this, a Tab walk that never left the sidebar would pass.
        QVERIFY(inContent);
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
    }

    // Pictures of the shell with the demo data for people to look at, written beside the test
    // binary; run again under QT_SCALE_FACTOR=1.5 for the larger scale.
    void screenshots()
    {
        // Done before the shell is built, so that its first layout already uses the bundled fonts.
        widgets::registerBundledFonts();
        const QString dir = QDir(QString::fromLatin1(QT_TESTCASE_BUILDDIR)).filePath(u"screenshots"_s);
        QDir().mkpath(dir);
        // The factor in percent: 1.0 gives "100x" and 1.5 gives "150x", so runs at different
        // scales do not overwrite each other's pictures.
        const QString scale = u"%1x"_s.arg(qRound(qApp->devicePixelRatio() * 100));
        auto shell = openShell(u"anna.schmidt"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shell->isBuilt(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(shell->sidebar()->meetingList()->isLoaded(), 15000);
        // One shell goes through 2 languages, 2 looks and 3 areas, 12 pictures in all, so each
        // change of language or theme has to reach widgets that already exist.
        for (const auto& [language, tag] : { std::pair { settings::AppLanguage::german, u"de"_s },
                 std::pair { settings::AppLanguage::english, u"en"_s } }) {
            l10n::ActiveLanguage::instance().setSetting(language);
            for (const bool dark : { false, true }) {
                theme::MebrixTheme look;
                look.dark = dark;
                look.colors = dark ? theme::MebrixColors::dark() : theme::MebrixColors::light();
                widgets::applyApplicationTheme(look);
                for (const auto& [area, name] : { std::pair { ShellArea::overview, u"overview"_s },
                         std::pair { ShellArea::meetings, u"meetings"_s },
                         std::pair { ShellArea::settings, u"settings"_s } }) {
                    shell->_go(area);
                    if (area == ShellArea::meetings) {
                        QTRY_COMPARE_WITH_TIMEOUT(
                            shell->meetingsArea()->body(), MeetingsArea::Body::groups, 15000);
                        // With the projects known: coloured dots, grouping by project offered.
                        QTRY_VERIFY_WITH_TIMEOUT(
                            shell->meetingsArea()->groupingToggle()->buttonFor(u"byProject"_s)->isEnabled(),
                            15000);
                    }
                    // Lets pending layout and paint events run before the picture is taken.
                    QTest::qWait(50);
                    // All values are filled in by one arg() call, so a percent sign in the
                    // folder's path is not taken for a placeholder. A result is
                    // shell-overview-de-dark-100x.png.
                    const QString file = u"%1/shell-%2-%3-%4-%5.png"_s.arg(
                        dir, name, tag, dark ? u"dark"_s : u"light"_s, scale);
                    QVERIFY2(shell->grab().save(file), qPrintable(file));
                }
            }
        }
        // Language and theme apply to the whole application and would otherwise carry over into
        // the tests that follow.
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
        widgets::applyApplicationTheme(theme::MebrixTheme {});
        // List requests still on their way end before the process does (this test may run alone).
        shell.reset();
        QTest::qWait(1000);
    }

    void keptRecordingUploadsWithOneClickAndTheBannerGoes()
    {
        // A recording whose stream broke: its audio is only in the local folder.
        QTemporaryDir folder;
        QCOMPARE(
            m_emulator->control("POST", u"/processing"_s, QJsonObject { { u"auto"_s, false } }).status, 200);
        const transport::PinnedConnection connection { u"127.0.0.1"_s, m_emulator->port(), std::nullopt,
            m_emulator->fingerprint(), m_emulator->tokenFor(u"anna.schmidt"_s) };
        // Kept recordings belong to an owner made from the connection and the user name, so the
        // store uses the same connection that is later handed to the banner.
        const recording::KeptRecordings store(
            folder.path(), recording::KeptOwner::of(connection, u"anna.schmidt"_s));
        // A real session on the appliance, because the upload has to name a meeting it knows. The
        // id is compared again at the end.
        const QString meetingId
            = QCoro::waitFor(recording::createSession(connection, std::nullopt, u"Abgebrochen"_s));
        {
            // The writer lives only in this block, so it has finished and is gone before the
            // banner looks into the folder.
            auto writer = store.begin(meetingId, QDateTime::currentDateTime());
            QVERIFY(writer);
            // 50 pieces of 640 bytes make 32000 bytes of audio, enough for a file with content.
            for (int i = 0; i < 50; ++i)
                writer->append(QByteArray(640, char(i % 7)));
            writer->markStreamBroken();
            writer->finish();
        }

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        int uploaded = 0;
        // The window owns the banner as its parent. The callback only counts, which is how the
        // test learns that the upload is through.
        auto* banner = new KeptRecordingsBanner(
            connection, store, [&uploaded] { ++uploaded; }, &window);
        layout->addWidget(banner);
        layout->addStretch(1);
        window.resize(900, 400);
        window.show();
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->label()->text(),
            u"Eine Aufnahme ist nur auf diesem Computer gespeichert: Die Verbindung zum Gerät war unterbrochen."_s);
        QCOMPARE(QAccessible::queryAccessibleInterface(banner->uploadButton())->text(QAccessible::Name),
            u"Aufs Gerät hochladen"_s);

        banner->uploadButton()->click();
        // After the callback two more things must be true: the banner hides, and the store has
        // nothing left to upload, so the recording is not offered a second time.
        QTRY_COMPARE_WITH_TIMEOUT(uploaded, 1, 30000);
        QTRY_VERIFY(!banner->isVisible());
        QVERIFY(store.pendingUpload().isEmpty());
        // The appliance took the whole file for that meeting.
        const QJsonArray attempts = m_emulator->control("GET", u"/upload"_s).body[u"attempts"_s].toArray();
        // init() cleared the emulator before this test, so the single attempt is the one from the
        // click, with no retry behind it.
        QCOMPARE(attempts.size(), 1);
        QCOMPARE(attempts.first()[u"session_id"_s].toString(), meetingId);
        // HTTP 202 means accepted: the appliance has taken the file and may process it later.
        QCOMPARE(attempts.first()[u"status"_s].toInt(), 202);
        QVERIFY(attempts.first()[u"complete"_s].toBool());
    }

    // "New recording" is off, and says why, from the connecting start until the stop is done.
    void newRecordingIsOffWhileARecordingRuns()
    {
        auto shell = openShell(u"anna.schmidt"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shell->isBuilt(), 15000);
        QTemporaryDir kept;
        mebrix::testing::ScriptedMicCapture* capture = nullptr;
        // Set before session() is asked for below, so that the session is built with the scripted
        // microphone and not a real one.
        shell->recordingScope()->setSessionFactory([&](transport::PinnedConnection c) {
            auto own = std::make_unique<mebrix::testing::ScriptedMicCapture>();
            // The session takes ownership of the capture with the move below. This pointer only
            // observes it and is valid as long as the session keeps it.
            capture = own.get();
            // Stretches the start, so there is time in which the recording has been asked for but
            // is not yet running.
            capture->startDelay = std::chrono::milliseconds(300);
            auto deps = recording::RecordingSession::Dependencies::defaults();
            // Audio goes to a temporary folder and stays out of the one the app uses for this
            // user.
            deps.keptFolder = kept.path();
            deps.keptUser = u"anna.schmidt"_s;
            return std::make_unique<recording::RecordingSession>(c, std::move(own), deps);
        });
        controls::AppButton* button = shell->sidebar()->newRecordingButton();
        QVERIFY(button->isEnabled());
        QVERIFY(button->toolTip().isEmpty());
        recording::RecordingSession* session = shell->recordingScope()->session();
        // Each change of the session files its phase under the state the button has at that
        // moment. A full run should leave connecting, recording and stopping in offIn and nothing
        // but idle in onIn.
        QList<recording::RecordingPhase> offIn;
        QList<recording::RecordingPhase> onIn;
        connect(session, &recording::RecordingSession::changed, this, [&] {
            (button->isEnabled() ? onIn : offIn).append(session->phase());
            if (!button->isEnabled())
                QCOMPARE(button->toolTip(), u"Es läuft bereits eine Aufnahme"_s);
        });
        const auto started = testing::run(session->start(u"de"_s, u"Eins"_s));
        QCOMPARE(started.outcome, recording::RecordingStartOutcome::started);
        // The overview shows the running recording with its way back to it.
        QTRY_VERIFY(shell->overviewArea()->recordingCard());
        QVERIFY(offIn.contains(recording::RecordingPhase::connecting));
        QVERIFY(!button->isEnabled());
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::english);
        // The button stays off while the language changes, so its reason has to be translated in
        // place and not only when the button is switched off.
        QCOMPARE(button->toolTip(), u"A recording is already running"_s);
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
        // A slow server stop keeps the recording in "stopping" for a while.
        m_emulator->addFault({ { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/recording/stop"_s } } },
            { u"delay"_s, QJsonObject { { u"headers"_s, 0.5 } } } });
        testing::run(session->stop());
        QVERIFY(offIn.contains(recording::RecordingPhase::recording));
        QVERIFY(offIn.contains(recording::RecordingPhase::stopping));
        // The loop below would pass on an empty list, so at least one change must have found the
        // button enabled.
        QVERIFY(!onIn.isEmpty());
        for (const recording::RecordingPhase phase : std::as_const(onIn))
            QCOMPARE(phase, recording::RecordingPhase::idle);
        QVERIFY(button->isEnabled());
        QVERIFY(button->toolTip().isEmpty());
        QTRY_VERIFY(!shell->overviewArea()->recordingCard());
        // Usable again: it opens the start dialog.
        button->click();
        RecordingStartDialog* startDialog = nullptr;
        // The assignment inside the condition is repeated on every try. The cast gives null while
        // there is no sheet or another kind of sheet, so the pointer is usable once the wait
        // succeeds.
        QTRY_VERIFY((startDialog
            = qobject_cast<RecordingStartDialog*>(controls::ModalSheet::topSheet(shell->window()))));
        startDialog->cancelButton()->click();
        // The sheet must be gone before the test ends, so that the shell is not closed with a
        // dialog still on top.
        QTRY_VERIFY(!controls::ModalSheet::topSheet(shell->window()));
    }

    // Opens two shells one after the other. For the administrator both the widgets and the
    // recorded requests are checked, since an empty list alone would not show that nothing was
    // asked for. The plain user then gets the opposite checks.
    void administratorSeesNoContentPlainUserNoAdministration()
    {
        // Empties the record before signing in, so requests made while the shell is being built
        // are examined too.
        m_emulator->clearRecords();
        auto admin = openShell(u"admin"_s);
        QTRY_VERIFY_WITH_TIMEOUT(admin->isBuilt(), 15000);
        QCOMPARE(admin->area(), ShellArea::admin);
        QVERIFY(!admin->sidebar()->meetingList()->isVisible());
        QVERIFY(!admin->sidebar()->newRecordingButton()->isVisible());
        admin->_go(ShellArea::meetings);
        QTRY_COMPARE(admin->meetingsArea()->body(), MeetingsArea::Body::adminNotice);
        QVERIFY(admin->meetingsArea()->rows().isEmpty());
        QVERIFY(admin->sidebar()->meetingList()->rows().isEmpty());
        // The overview explains instead of showing content, and leads to the administration.
        admin->_go(ShellArea::overview);
        QTRY_VERIFY(admin->overviewArea()->adminNotice()->isVisible());
        QVERIFY(!admin->overviewArea()->cockpit()->isVisible());
        QVERIFY(admin->overviewArea()->rows().isEmpty());
        admin->overviewArea()->adminNotice()->button()->click();
        QCOMPARE(admin->area(), ShellArea::admin);
        admin->_go(ShellArea::settings);
        QVERIFY(admin->settingsScreen()->administrationEntry()->button()->isVisible());
        // Not one request for meeting content went out.
        QTest::qWait(300);
        const QString adminBearer = u"Bearer "_s + admin->appliance().connection.token;
        // Runs after a short wait that gives late requests time to be recorded. Paths are compared
        // by their beginning, so a request for a single session, project or job would fail here as
        // well.
        for (const QJsonValue& request : m_emulator->requests()) {
            if (request[u"headers"_s][u"authorization"_s].toString() != adminBearer)
                continue; // still in flight from an earlier test's shell
            const QString path = request[u"path"_s].toString();
            QVERIFY2(!path.startsWith(u"/api/v1/sessions"_s) && !path.startsWith(u"/api/v1/projects"_s)
                    && !path.startsWith(u"/api/v1/jobs"_s),
                qPrintable(path));
        }
        // Closed before the next shell opens, so only one window competes for focus and its lists
        // stop asking.
        admin.reset();

        auto user = openShell(u"anna.schmidt"_s);
        QTRY_VERIFY_WITH_TIMEOUT(user->isBuilt(), 15000);
        QCOMPARE(user->area(), ShellArea::overview);
        QVERIFY(user->sidebar()->newRecordingButton()->isVisible());
        // Present and usable: it opens the start dialog.
        QVERIFY(user->sidebar()->newRecordingButton()->isEnabled());
        user->sidebar()->newRecordingButton()->click();
        RecordingStartDialog* startDialog = nullptr;
        QTRY_VERIFY((startDialog
            = qobject_cast<RecordingStartDialog*>(controls::ModalSheet::topSheet(user->window()))));
        startDialog->cancelButton()->click();
        QTRY_VERIFY(!controls::ModalSheet::topSheet(user->window()));
        user->_go(ShellArea::settings);
        QVERIFY(!user->settingsScreen()->administrationEntry()->isVisible());
    }
};

QTEST_MAIN(TestAppShell)
#include "test_app_shell.moc"
