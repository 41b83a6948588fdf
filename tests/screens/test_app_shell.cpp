// The app shell against the appliance emulator and its demo data, over real TLS: meetings grouped
// in the sidebar and the meetings area, grouping and order stored, search, opening a meeting and
// going back, the reachability banner and the knock, and what each kind of account sees.
#include "support/emulator.h"

#include "controls/app_button.h"
#include "controls/app_text_field.h"
#include "l10n/active_language.h"
#include "pairing/pairing_service.h"
#include "screens/shell/app_shell.h"
#include "screens/shell/app_sidebar.h"
#include "screens/shell/meeting_controls.h"
#include "screens/shell/meeting_row.h"
#include "screens/shell/meetings_area.h"
#include "screens/shell/needs_device.h"
#include "screens/shell/screen_frame.h"
#include "screens/shell/shell_areas.h"
#include "screens/shell/sidebar_meetings.h"
#include "screens/shell/unreachable_banner.h"
#include "settings/key_value_store.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"
#include "status/reachability.h"
#include "trust/trust_store.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace mebrix;
using namespace mebrix::screens;
using mebrix::testing::Emulator;
using namespace Qt::StringLiterals;

namespace {

// The trust store is never reached by these tests (no sign-out at the device).
class NoTrustStore final : public trust::TrustStore {
public:
    QCoro::Task<std::optional<trust::PinnedAppliance>> pinFor(QString) override { co_return std::nullopt; }
    QCoro::Task<> pin(trust::PinnedAppliance) override { co_return; }
    QCoro::Task<QList<trust::PinnedAppliance>> allPins() override { co_return {}; }
    QCoro::Task<> forget(QString) override { co_return; }
    QCoro::Task<std::optional<trust::DeviceSession>> sessionFor(QString) override { co_return std::nullopt; }
    QCoro::Task<> saveSession(trust::DeviceSession) override { co_return; }
    QCoro::Task<> forgetSession(QString) override { co_return; }
    QCoro::Task<std::optional<trust::KnownEndpoint>> lastEndpoint() override { co_return std::nullopt; }
    QCoro::Task<> rememberEndpoint(trust::KnownEndpoint) override { co_return; }
};

} // namespace

class TestAppShell : public QObject {
    Q_OBJECT

    std::unique_ptr<Emulator> m_emulator;
    std::shared_ptr<settings::InMemoryKeyValueStore> m_store;
    std::unique_ptr<settings::SettingsService> m_settings;

    std::unique_ptr<AppShell> openShell(const QString& username)
    {
        ConnectedAppliance appliance;
        appliance.peer.name = u"Demo"_s;
        appliance.peer.host = u"127.0.0.1"_s;
        appliance.peer.port = m_emulator->port();
        appliance.connection = { u"127.0.0.1"_s, m_emulator->port(), std::nullopt, m_emulator->fingerprint(),
            m_emulator->tokenFor(username) };
        appliance.username = username;
        auto shell = std::make_unique<AppShell>(
            appliance, pairing::PairingService(std::make_shared<NoTrustStore>()));
        shell->resize(1280, 800);
        shell->show();
        QApplication::setActiveWindow(shell.get());
        return shell;
    }

    void restartSettings()
    {
        settings::SettingsScope::install(nullptr);
        m_settings = QCoro::waitFor(settings::SettingsService::load(m_store));
        // The avatar offer is not what these tests look at.
        for (const QString& name : { u"anna.schmidt"_s, u"admin"_s })
            m_settings->markAvatarPromptSeen(name);
        settings::SettingsScope::install(m_settings.get());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_emulator = std::make_unique<Emulator>();
        QVERIFY2(m_emulator->start(), qPrintable(m_emulator->error()));
        m_store = std::make_shared<settings::InMemoryKeyValueStore>();
        restartSettings();
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
    }

    void cleanupTestCase()
    {
        settings::SettingsScope::install(nullptr);
        m_settings.reset();
        m_emulator.reset();
    }

    void init()
    {
        status::Reachability::instance().resetForTesting();
        m_emulator->reset();
    }

    void meetingsGroupedSearchedOpenedAndClosed()
    {
        auto shell = openShell(u"anna.schmidt"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shell->isBuilt(), 15000);
        QCOMPARE(shell->area(), ShellArea::overview);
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
        const int all = int(area->visibleMeetings().size());
        QVERIFY(all > 5);

        // By project: both lists regroup, and the choice is stored.
        QTRY_VERIFY(area->groupingToggle()->buttonFor(u"byProject"_s)->isEnabled());
        QTest::mouseClick(area->groupingToggle()->buttonFor(u"byProject"_s), Qt::LeftButton);
        QCOMPARE(m_settings->meetingGrouping(), settings::MeetingGrouping::byProject);
        QTRY_VERIFY(area->groupLabels().contains(u"Stadtwerke Relaunch"_s));
        QVERIFY(area->groupLabels().contains(u"Ohne Projekt"_s));
        QTRY_VERIFY(sidebar->groupLabels().contains(u"Stadtwerke Relaunch"_s));
        // By activity from the sidebar's compact toggle.
        QTest::mouseClick(sidebar->groupingToggle()->buttonFor(u"byActivity"_s), Qt::LeftButton);
        QCOMPARE(m_settings->meetingGrouping(), settings::MeetingGrouping::byActivity);
        QTRY_VERIFY(!area->groupLabels().contains(u"Stadtwerke Relaunch"_s));
        QCOMPARE(area->groupingToggle()->value(), u"byActivity"_s);
        // The order flips and is stored.
        area->sortButton()->button()->click();
        QCOMPARE(m_settings->meetingSort(), settings::MeetingSortOrder::oldestFirst);
        QCOMPARE(sidebar->sortButton()->button()->label(), u"Älteste zuerst"_s);

        // A restart (settings read again from the same store) keeps both.
        shell.reset();
        restartSettings();
        QCOMPARE(m_settings->meetingGrouping(), settings::MeetingGrouping::byActivity);
        QCOMPARE(m_settings->meetingSort(), settings::MeetingSortOrder::oldestFirst);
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
        QTest::keyClicks(area->searchField()->lineEdit(), u"STADT"_s);
        QVERIFY(!area->visibleMeetings().isEmpty());
        QVERIFY(area->visibleMeetings().size() < all);
        for (const meetings::Meeting& meeting : area->visibleMeetings())
            QVERIFY(meeting.title.contains(u"stadt"_s, Qt::CaseInsensitive));
        QTest::keyClicks(area->searchField()->lineEdit(), u"-nirgends"_s);
        QCOMPARE(area->body(), MeetingsArea::Body::emptySearch);
        area->searchField()->lineEdit()->clear();
        QCOMPARE(area->visibleMeetings().size(), all);

        // A group collapses and stays collapsed across a search.
        GroupHeader* today = area->groupHeaders().first();
        QTest::mouseClick(today, Qt::LeftButton);
        QTRY_VERIFY(area->groupHeaders().first()->isCollapsed());

        // Open a meeting from the area: detail with its key, marked in the sidebar, back again.
        MeetingRow* row = area->rows().first();
        const meetings::Meeting chosen = row->meeting();
        QTest::mouseClick(row, Qt::LeftButton);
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

    void unreachableDeviceShowsTheBannerAndTheKnockClearsIt()
    {
        status::Reachability::instance().setKnockInterval(std::chrono::milliseconds(300));
        auto shell = openShell(u"anna.schmidt"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shell->isBuilt(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(shell->sidebar()->meetingList()->isLoaded(), 15000);
        QVERIFY(!shell->banner()->isVisible());

        // The device stops answering: every request finds nobody.
        const QString fault = m_emulator->addFault(
            QJsonObject { { u"match"_s, QJsonObject { { u"path_prefix"_s, u"/api/v1/"_s } } },
                { u"drop"_s, u"before_response"_s } });
        shell->_reloadMeetings(); // the sidebar and the area: two failed requests
        QTRY_VERIFY_WITH_TIMEOUT(!status::Reachability::instance().reachable(), 20000);
        QVERIFY(shell->banner()->isVisible());
        QCOMPARE(shell->banner()->label()->text(),
            u"Das Gerät ist gerade nicht erreichbar, es wird automatisch erneut versucht."_s);
        QVERIFY(shell->sidebarGuard()->isDimmed());
        QCOMPARE(shell->sidebarGuard()->shownOpacity(), NeedsDevice::dimmedOpacity);
        QVERIFY(!shell->sidebar()->settingsButton()->isEnabled());
        QAccessibleInterface* face
            = QAccessible::queryAccessibleInterface(shell->sidebar()->settingsButton());
        QVERIFY(face->state().disabled);
        QCOMPARE(shell->sidebarGuard()->toolTip(),
            u"Dafür wird das Gerät gebraucht. Sobald es wieder antwortet, geht es von selbst weiter."_s);

        // Back again: the next knock clears the banner without anybody doing anything.
        QCOMPARE(m_emulator->control("DELETE", u"/faults/"_s + fault).status, 200);
        QTRY_VERIFY_WITH_TIMEOUT(status::Reachability::instance().reachable(), 15000);
        QVERIFY(!shell->banner()->isVisible());
        QVERIFY(!shell->sidebarGuard()->isDimmed());
        QVERIFY(shell->sidebar()->settingsButton()->isEnabled());
        status::Reachability::instance().setKnockInterval(status::Reachability::kKnockInterval);
    }

    void administratorSeesNoContentPlainUserNoAdministration()
    {
        auto admin = openShell(u"admin"_s);
        QTRY_VERIFY_WITH_TIMEOUT(admin->isBuilt(), 15000);
        QCOMPARE(admin->area(), ShellArea::admin);
        QVERIFY(!admin->sidebar()->meetingList()->isVisible());
        QVERIFY(!admin->sidebar()->newRecordingButton()->isVisible());
        admin->_go(ShellArea::meetings);
        QTRY_COMPARE(admin->meetingsArea()->body(), MeetingsArea::Body::adminNotice);
        QVERIFY(admin->meetingsArea()->rows().isEmpty());
        QVERIFY(admin->sidebar()->meetingList()->rows().isEmpty());
        admin->_go(ShellArea::settings);
        QVERIFY(admin->settingsArea()->administrationButton()->isVisible());
        admin.reset();

        auto user = openShell(u"anna.schmidt"_s);
        QTRY_VERIFY_WITH_TIMEOUT(user->isBuilt(), 15000);
        QCOMPARE(user->area(), ShellArea::overview);
        QVERIFY(user->sidebar()->newRecordingButton()->isVisible());
        // Present, and disabled until recording exists.
        QVERIFY(!user->sidebar()->newRecordingButton()->isEnabled());
        user->_go(ShellArea::settings);
        QVERIFY(!user->settingsArea()->administrationButton()->isVisible());
    }
};

QTEST_MAIN(TestAppShell)
#include "test_app_shell.moc"
