// The settings screen: its frame (groups, sections, the jump column by window width, Tab order,
// accessible names in both languages), the device and technical cards, and the sign-out and
// disconnect flows in a real launch gate against the appliance emulator over real TLS, with pins
// and sign-ins in the real Secret Service. The network search is a hand-driven fake (multicast
// cannot run here); the microphone is a scripted capture, because the flows look at the recording
// session and the appliance, not at sound.
#include "host_audio/sound_server.h"
#include "screens/fake_discovery.h"
#include "support/accessible_controls.h"
#include "support/coro_test.h"
#include "support/empty_trust_store.h"
#include "support/emulator.h"

#include "controls/app_button.h"
#include "controls/confirm_dialog.h"
#include "controls/modal_sheet.h"
#include "l10n/active_language.h"
#include "lists/shared_meeting_list.h"
#include "lists/shared_project_list.h"
#include "pairing/pairing_service.h"
#include "pairing/peer_identity.h"
#include "recording/recording_session.h"
#include "recording/scripted_mic_capture.h"
#include "screens/launch_gate.h"
#include "screens/onboarding/onboarding_screen.h"
#include "screens/onboarding/onboarding_step.h"
#include "screens/settings/administration_entry.h"
#include "screens/settings/device_connection_card.h"
#include "screens/settings/jump_column.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/technical_details_card.h"
#include "screens/settings_cards/microphone_card.h"
#include "screens/shell/app_shell.h"
#include "screens/shell/app_sidebar.h"
#include "screens/shell/recording_scope.h"
#include "screens/shell/rights_scope.h"
#include "settings/key_value_store.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"
#include "status/reachability.h"
#include "theme/mebrix_theme.h"
#include "trust/secure_storage_adapter.h"
#include "trust/secure_trust_store.h"
#include "widgets/apply_theme.h"
#include "widgets/meeting_owner_tag.h"
#include "widgets/screen_stack.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace mebrix;
using namespace mebrix::screens;
using mebrix::testing::Emulator;
using mebrix::testing::run;
using namespace Qt::StringLiterals;
using mebrix::testing::AccessibleControl;
using mebrix::testing::collectControls;

namespace {

// The pin, the endpoint, the session and the device attribute of demoPeer() share this one key, so
// a check such as sessionFor(kIdentity) looks at exactly the entry that rememberSignedIn() wrote.
const QString kIdentity = u"settings-test-demo"_s;

// Counts exact matches of the path since the records were last cleared. An entry that is not an
// object yields an empty path and so does not count.
int countRequests(const QJsonArray& requests, const QString& path)
{
    return int(std::count_if(requests.begin(), requests.end(),
        [&path](const QJsonValue& r) { return r.toObject().value(u"path"_s).toString() == path; }));
}

// What a tooltip shows: Qt renders a text that might be rich text as HTML.
QString shownTooltip(const QString& tip)
{
    // Escaped markup also counts as rich text here: "&lt;b&gt;Büro" is run through the document
    // and comes back as "<b>Büro", while a text without markup is returned untouched.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// The confirmation on top, once it is there.
controls::ConfirmDialog* question(QWidget* window)
{
    // Null both when no sheet is open and when the top sheet is of another type, so callers poll
    // this until it gives a dialog, or until it gives none.
    return qobject_cast<controls::ConfirmDialog*>(controls::ModalSheet::topSheet(window));
}

} // namespace

// The emulator, the settings and the keyring are made once in initTestCase() and shared by the
// tests; init() puts them back to a known state and cleanup() takes the window away. Tests either
// open a signed-in shell through openSignedInShell(), which goes through the launch gate, or build
// a bare screen with standalone(), which needs no sign-in.
class TestSettingsScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<Emulator> m_emulator;
    // Kept in memory, so a run neither reads nor changes the personal settings of whoever starts
    // it.
    std::shared_ptr<settings::InMemoryKeyValueStore> m_settingsStore;
    std::unique_ptr<settings::SettingsService> m_settings;
    std::shared_ptr<trust::SecureTrustStore> m_keyring;
    mebrix::testing::FakeDiscoveries m_discoveries;
    // Holds the window of the shell tests. Resetting it in cleanup() ends the shell before the
    // next test touches the emulator or the keyring.
    std::unique_ptr<widgets::ScreenStack> m_stack;
    // A guarded pointer, because the gate can be deleted while a test still compares against it;
    // it then reads as null instead of dangling.
    QPointer<LaunchGate> m_gate;
    // Recordings made by the tests go in here, and the folder is removed together with the test
    // object.
    QTemporaryDir m_kept;

    discovery::AppliancePeer demoPeer() const
    {
        // The port is read at the time of the call, so the emulator must have been started before
        // a peer is built.
        discovery::AppliancePeer peer;
        peer.name = u"Demo"_s;
        peer.host = u"127.0.0.1"_s;
        peer.port = m_emulator->port();
        peer.addresses = { peer.host };
        peer.attributes = { { u"device"_s, kIdentity }, { u"name"_s, u"Demo"_s } };
        return peer;
    }

    // Paired and signed in as `username`, as after an earlier start.
    void rememberSignedIn(const QString& username)
    {
        // The pin holds the fingerprint of the running emulator, because the connection is checked
        // against it. It is dated a day back so that it looks like the result of an earlier start.
        // Each write is waited for, so the gate cannot start on a half-filled keyring.
        run(m_keyring->pin({ kIdentity, m_emulator->fingerprint(), u"Demo"_s,
            QDateTime::currentDateTimeUtc().addDays(-1), std::nullopt }));
        // The remembered address is what lets the gate resume without a search; after a disconnect
        // it has to search instead.
        run(m_keyring->rememberEndpoint(
            { kIdentity, u"Demo"_s, u"127.0.0.1"_s, m_emulator->port(), std::nullopt }));
        run(m_keyring->saveSession({ kIdentity, m_emulator->tokenFor(username), username, std::nullopt }));
    }

    void forgetKeyring()
    {
        // The Secret Service outlives both a test and the process, so the session and the pin are
        // removed explicitly. This runs before each test and once at the end.
        run(m_keyring->forgetSession(kIdentity));
        run(m_keyring->forget(kIdentity));
    }

    // A launch gate over the keyring that resumes into the signed-in shell; the shell's
    // recording session gets a scripted microphone.
    AppShell* openSignedInShell(QSize size = { 1280, 800 }, const QString& username = u"anna.schmidt"_s)
    {
        // The keyring has to be filled before the gate is created and shown, since the gate
        // decides from it whether to resume or to start the setup.
        rememberSignedIn(username);
        LaunchGate::Services services;
        services.pairing.emplace(m_keyring);
        services.discovery = m_discoveries.factory();
        m_gate = new LaunchGate(services);
        m_stack = std::make_unique<widgets::ScreenStack>();
        // Sized before it is shown, so the shell is laid out at the requested width from the start
        // and does not pass through another one.
        m_stack->resize(size);
        m_stack->replaceAll(m_gate);
        m_stack->show();
        // Focus and key events in Qt depend on an active window, and a test run has no user who
        // would click on it.
        QApplication::setActiveWindow(m_stack.get());
        // The QTRY macros leave the enclosing function with a plain return, which does not compile
        // in a function that returns a pointer. The lambda takes that return, so after a timeout
        // the code goes on, and the null check below catches a missing shell.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(m_gate->view(), LaunchGate::View::shell, 15000); }();
        AppShell* shell = m_gate ? m_gate->shell() : nullptr;
        if (!shell)
            return nullptr;
        // Has to be set before the first recording asks for a session, or that session would be
        // built without the scripted microphone. The default dependencies are kept except for the
        // folder, which is moved into the temporary directory.
        shell->recordingScope()->setSessionFactory([this](transport::PinnedConnection c) {
            auto deps = recording::RecordingSession::Dependencies::defaults();
            deps.keptFolder = m_kept.path();
            return std::make_unique<recording::RecordingSession>(
                c, std::make_unique<mebrix::testing::ScriptedMicCapture>(), deps);
        });
        // The gate can show the shell view before the shell has finished building, and the tests
        // reach for the settings screen straight away.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(shell->isBuilt(), 15000); }();
        shell->_go(ShellArea::settings);
        return shell;
    }

    // The gate that took over after the shell ended.
    LaunchGate* freshGate() const { return m_stack ? qobject_cast<LaunchGate*>(m_stack->top()) : nullptr; }

    // A screen on its own (no shell) in a window of `width`, under a rights scope with `rights`.
    struct Standalone {
        // The window is the parent of the other two, so the plain pointers are valid exactly as
        // long as this struct keeps the window.
        std::unique_ptr<QWidget> window;
        RightsScope* rights = nullptr;
        SettingsScreen* screen = nullptr;
    };
    Standalone standalone(int width, SettingsScreen::Actions actions = {}, QStringList rights = {})
    {
        Standalone made;
        made.window = std::make_unique<QWidget>();
        // Created and filled before the screen, so the screen finds the rights in place when it is
        // built. The administration test later changes them through the same scope.
        made.rights = new RightsScope(made.window.get());
        rights::UserRights known;
        known.username = u"anna.schmidt"_s;
        known.rights = std::move(rights);
        made.rights->setRights(known);
        auto* layout = new QVBoxLayout(made.window.get());
        // Without margins the screen is exactly as wide as the window. The rows for 800 and 799
        // rely on that, as any margin would shift the limit they test.
        layout->setContentsMargins(0, 0, 0, 0);
        ConnectedAppliance appliance;
        appliance.peer = demoPeer();
        // The host, the port, the server name and the fingerprint given here are the values that
        // technicalDetailsForIt() expects to read back from the card.
        appliance.connection = { u"127.0.0.1"_s, m_emulator->port(), u"demo.example.org"_s,
            m_emulator->fingerprint(), m_emulator->tokenFor(u"anna.schmidt"_s) };
        appliance.username = u"anna.schmidt"_s;
        // An empty trust store is enough here, because these tests look at the screen alone and
        // leave the keyring out.
        made.screen = new SettingsScreen(appliance,
            pairing::PairingService(std::make_shared<mebrix::testing::EmptyTrustStore>()), std::move(actions),
            made.window.get());
        layout->addWidget(made.screen);
        made.window->resize(width, 700);
        made.window->show();
        QApplication::setActiveWindow(made.window.get());
        return made;
    }

    // Starts a recording in the shell's own session and waits for the outcome. Any outcome other
    // than started gives null, so callers must check the result before they use it.
    recording::RecordingSession* startRecording(AppShell* shell)
    {
        recording::RecordingSession* session = shell->recordingScope()->session();
        const auto started = run(session->start(u"de"_s, u"Laufend"_s));
        return started.outcome == recording::RecordingStartOutcome::started ? session : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The keyring is reached over the session bus. Stopping here with a clear message is
        // better than a row of timeouts in the tests that follow.
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
            "needs the Secret Service of scripts/with-test-services");
        QVERIFY(m_kept.isValid());
        m_emulator = std::make_unique<Emulator>();
        QVERIFY2(m_emulator->start(), qPrintable(m_emulator->error()));
        m_settingsStore = std::make_shared<settings::InMemoryKeyValueStore>();
        m_settings = QCoro::waitFor(settings::SettingsService::load(m_settingsStore));
        // Marked before any shell opens. question() looks at the topmost sheet, so a prompt lying
        // on top would hide the confirmation a test waits for.
        for (const QString& name : { u"anna.schmidt"_s, u"admin"_s })
            m_settings->markAvatarPromptSeen(name);
        // The scope gets a plain pointer while m_settings stays the owner. It is installed before
        // the first screen is built, and cleanupTestCase() takes it out again before the object
        // goes.
        settings::SettingsScope::install(m_settings.get());
        // A service name of its own keeps the entries of this test apart from those of other users
        // of the same keyring.
        m_keyring = std::make_shared<trust::SecureTrustStore>(
            std::make_shared<trust::SecureStorageAdapter>(u"mebrix-test-settings-screen"_s));
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
    }

    void cleanupTestCase()
    {
        // The order matters: the keyring entries would survive the process, and the scope must be
        // emptied before the settings it points to are destroyed.
        forgetKeyring();
        settings::SettingsScope::install(nullptr);
        m_settings.reset();
        m_emulator.reset();
    }

    void init()
    {
        // Reachability and the active language are process-wide, so a state left by one test would
        // carry over into the next one.
        status::Reachability::instance().resetForTesting();
        m_emulator->reset();
        forgetKeyring();
        // Repeated for each test because a failed check returns early and can skip the line that
        // switches back to German, and most expected labels are German.
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
    }

    void cleanup()
    {
        // Sheets left open by a failed check go with their window.
        m_stack.reset();
        // One turn of the event loop lets deletions and events that were queued while the window
        // closed run now, not in the middle of the next test.
        QTest::qWait(0);
    }

    void jumpColumnFollowsTheWidth_data()
    {
        // 800 and 799 are the two sides of the limit: the column shows from 800 on, and one pixel
        // less hides it.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("shown");
        QTest::newRow("wide") << 1200 << true;
        QTest::newRow("exactly 800") << 800 << true;
        QTest::newRow("799") << 799 << false;
        QTest::newRow("narrow") << 560 << false;
    }

    void jumpColumnFollowsTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, shown);
        const Standalone made = standalone(width);
        SettingsScreen* screen = made.screen;
        // Polled, because the layout settles only after the window has been shown.
        QTRY_COMPARE(screen->isJumpColumnShown(), shown);
        QCOMPARE(screen->jumpColumn()->isVisible(), shown);
        QWidget* column = screen->contentColumn();
        QVERIFY(column->width() <= SettingsScreen::contentMaxWidth);
        QVERIFY(column->width() > 0);
        if (shown) {
            QCOMPARE(screen->jumpColumn()->width(), JumpColumn::columnWidth);
            // Side by side, never over each other, and together at most 872 wide.
            const QRect jump = screen->jumpColumn()->geometry();
            // The content sits inside the scroll area, so its position is mapped to the screen
            // before it can be compared with the jump column.
            const QRect content(column->mapTo(screen, QPoint(0, 0)), column->size());
            QVERIFY2(jump.right() < content.left(),
                qPrintable(u"%1 / %2"_s.arg(jump.right()).arg(content.left())));
            // QRect::right() is left plus width minus one, hence the added 1. With the column
            // starting at 100 and the content ending at pixel 971, the span is 971 - 100 + 1 =
            // 872.
            QVERIFY(content.right() - jump.left() + 1
                <= JumpColumn::columnWidth + SettingsScreen::contentMaxWidth);
        } else {
            // Narrow: the content takes the width (less the margins) up to its limit.
            QCOMPARE(column->width(),
                std::min(SettingsScreen::contentMaxWidth, screen->scrollArea()->viewport()->width() - 64));
        }
        // The window changes: the column follows.
        made.window->resize(shown ? 700 : 1000, 700);
        // Each row crosses the limit in the other direction: 1200 shrinks to 700 and loses the
        // column, 560 grows to 1000 and gains it.
        QTRY_COMPARE(screen->isJumpColumnShown(), !shown);
    }

    void choosingASectionScrollsItIntoView()
    {
        const Standalone made = standalone(1100);
        SettingsScreen* screen = made.screen;
        // The lower height makes the page longer than the view, so that jumping has something to
        // scroll.
        made.window->resize(1100, 500);
        QTRY_VERIFY(screen->isJumpColumnShown());
        QCOMPARE(screen->currentSection(), SettingsSection::profile);
        QVERIFY(screen->jumpColumn()->entry(SettingsSection::profile)->isCurrent());

        QScrollBar* bar = screen->scrollArea()->verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        // The order goes down the page and back up again, so both scroll directions are covered,
        // and it ends at the section where it began.
        for (const SettingsSection section : { SettingsSection::device, SettingsSection::technical,
                 SettingsSection::microphone, SettingsSection::profile }) {
            QTest::mouseClick(screen->jumpColumn()->entry(section), Qt::LeftButton);
            // The position is measured below, so the scroll movement has to be over first.
            QTRY_VERIFY(!screen->isScrolling());
            QCOMPARE(screen->currentSection(), section);
            QVERIFY(screen->jumpColumn()->entry(section)->isCurrent());
            const QList<JumpEntry*> entries = screen->jumpColumn()->findChildren<JumpEntry*>();
            // The highlight has to move, not add up: exactly one entry may be current after each
            // jump.
            QCOMPARE(std::count_if(entries.begin(), entries.end(),
                         [](const JumpEntry* entry) { return entry->isCurrent(); }),
                1);
            const QWidget* anchor = screen->sectionWidget(section);
            // Measured against the viewport, so this is the distance from the visible top edge. A
            // section that can scroll far enough stops at 24. One near the end of the page cannot,
            // and then the bar must stand at its maximum.
            const int top = anchor->mapTo(screen->scrollArea()->viewport(), QPoint(0, 0)).y();
            // At the top of the view, or as far as the page scrolls.
            QVERIFY2(top == 24 || bar->value() == bar->maximum(),
                qPrintable(u"%1 at %2, scroll %3 of %4"_s.arg(settingsSectionKey(section))
                               .arg(top)
                               .arg(bar->value())
                               .arg(bar->maximum())));
            // Also for a section that could not reach the top, its beginning must lie inside the
            // visible part.
            QVERIFY(top >= 0 && top < screen->scrollArea()->viewport()->height());
        }
        // By keyboard: Enter on an entry jumps too.
        JumpEntry* technical = screen->jumpColumn()->entry(SettingsSection::technical);
        technical->setFocus(Qt::TabFocusReason);
        QTest::keyClick(technical, Qt::Key_Return);
        QTRY_COMPARE(screen->currentSection(), SettingsSection::technical);
        // Scrolling by hand moves the highlight along.
        QVERIFY(bar->maximum() > 0);
        bar->setValue(0);
        // Compared without waiting: the current section has to follow the scroll bar in the same
        // call.
        QCOMPARE(screen->currentSection(), SettingsSection::profile);
        QVERIFY(screen->jumpColumn()->entry(SettingsSection::profile)->isCurrent());
    }

    void administrationOnlyWithActionAndRight_data()
    {
        // Each condition is missing once while the other is met, which shows that neither of them
        // is enough alone.
        QTest::addColumn<bool>("action");
        QTest::addColumn<bool>("manages");
        QTest::newRow("action and right") << true << true;
        QTest::newRow("right without action") << false << true;
        QTest::newRow("action without right") << true << false;
    }

    void administrationOnlyWithActionAndRight()
    {
        QFETCH(bool, action);
        QFETCH(bool, manages);
        // The action keeps a reference to this counter, so it is declared before the screen and
        // outlives it.
        int administrations = 0;
        SettingsScreen::Actions actions;
        if (action)
            actions.goToAdministration = [&administrations] { ++administrations; };
        const Standalone made
            = standalone(1100, actions, manages ? QStringList { u"users.manage"_s } : QStringList {});
        SettingsScreen* screen = made.screen;
        QTRY_VERIFY(screen->isJumpColumnShown());
        const bool offered = action && manages;
        // The rights may reach the column a moment after the window shows, so the first check
        // polls. The entry and the section must then agree with it at once.
        QTRY_COMPARE(screen->jumpColumn()->entry(SettingsSection::admin)->isVisible(), offered);
        QCOMPARE(screen->administrationEntry()->isVisible(), offered);
        QCOMPARE(screen->sectionWidget(SettingsSection::admin)->isVisible(), offered);
        if (!offered)
            return;
        // Choosing it in the column runs the action instead of scrolling; so does the entry.
        QTest::mouseClick(screen->jumpColumn()->entry(SettingsSection::admin), Qt::LeftButton);
        // One run of the action, and the current section is still the profile, which shows that
        // the click did not scroll. The button of the entry then brings the count to 2.
        QCOMPARE(administrations, 1);
        QCOMPARE(screen->currentSection(), SettingsSection::profile);
        screen->administrationEntry()->button()->click();
        QCOMPARE(administrations, 2);
        // Rights taken away: gone again.
        rights::UserRights plain;
        // The same user with an empty list of rights. The checks after it do not wait, so the
        // screen has to react within setRights().
        plain.username = u"anna.schmidt"_s;
        made.rights->setRights(plain);
        QVERIFY(!screen->jumpColumn()->entry(SettingsSection::admin)->isVisible());
        QVERIFY(!screen->administrationEntry()->isVisible());
    }

    void signOutWhileRecording_data()
    {
        // One answer for each question that is expected, in order. A list that ends with false
        // stops the sign-out at that question.
        QTest::addColumn<QList<bool>>("answers");
        QTest::newRow("declines the recording question") << QList<bool> { false };
        QTest::newRow("declines Abmelden?") << QList<bool> { true, false };
        QTest::newRow("accepts both") << QList<bool> { true, true };
    }

    void signOutWhileRecording()
    {
        QFETCH(QList<bool>, answers);
        AppShell* shell = openSignedInShell();
        QVERIFY(shell);
        // The account is bound some time after the shell appears. Without this wait, the later
        // check that it is still bound, or no longer bound, would say nothing.
        QTRY_VERIFY_WITH_TIMEOUT(m_settings->isAccountBound(), 15000);
        auto* microphone = shell->settingsScreen()->findChild<MicrophoneCard*>();
        QVERIFY(microphone && microphone->echoButton());
        QVERIFY(!microphone->isRecordingRunning());
        recording::RecordingSession* session = startRecording(shell);
        QVERIFY(session);
        // Signing out may delete the session. The guarded pointer is asked first, so that
        // session-> is not used on a deleted object.
        const QPointer<recording::RecordingSession> alive(session);
        // The recording holds the microphone: the echo check waits.
        QVERIFY(microphone->isRecordingRunning());
        QVERIFY(!microphone->echoButton()->isEnabled());
        // Cleared after the start of the recording, so the counts below cover only what the
        // sign-out itself sends.
        m_emulator->clearRecords();

        DeviceConnectionCard* card = shell->settingsScreen()->deviceCard();
        card->signOutButton()->click();
        // The questions in the order they must come. For the answers true, false the first dialog
        // is confirmed as "Aufnahme beenden", then the one for "Abmelden" is cancelled.
        const QStringList confirms { u"Aufnahme beenden"_s, u"Abmelden"_s };
        for (qsizetype i = 0; i < answers.size(); ++i) {
            controls::ConfirmDialog* asked = nullptr;
            // The assignment inside the check is intended: it is repeated until a dialog is there,
            // and the last result is kept for the lines below.
            QTRY_VERIFY((asked = question(shell->window())));
            QCOMPARE(asked->confirmButton()->label(), confirms.at(i));
            // Nothing stops while a question is open.
            QVERIFY(session->isActive());
            // This also holds in the second round: accepting the first question must not send the
            // stop yet, because the user can still decline the second one.
            QCOMPARE(countRequests(m_emulator->requests(), u"/api/v1/recording/stop"_s), 0);
            // The click may delete the dialog or only hide it, and both count as gone. Waiting for
            // it keeps the next round from picking up the same dialog again.
            const QPointer<controls::ConfirmDialog> gone(asked);
            (answers.at(i) ? asked->confirmButton() : asked->cancelButton())->click();
            QTRY_VERIFY(!gone || gone->isHidden());
        }

        // No further question may follow a refusal. The short wait afterwards gives a sign-out
        // that went on regardless the time to show, since something that must not happen cannot be
        // polled for.
        if (answers != QList<bool> { true, true }) {
            QTRY_VERIFY(!question(shell->window()));
            QTest::qWait(100);
            // Declined: the recording runs on, the account stays signed in and bound.
            QVERIFY(alive && session->isActive());
            QCOMPARE(m_gate->view(), LaunchGate::View::shell);
            QCOMPARE(m_stack->top(), static_cast<QWidget*>(m_gate.data()));
            QVERIFY(m_settings->isAccountBound());
            QVERIFY(run(m_keyring->sessionFor(kIdentity)));
            QCOMPARE(countRequests(m_emulator->requests(), u"/api/v1/recording/stop"_s), 0);
            QVERIFY(!card->isBusy());
            QVERIFY(card->signOutButton()->isEnabled());
            // Ends the recording by hand, which also shows that the microphone card gives the echo
            // check free again once the session has stopped.
            run(session->stop());
            QVERIFY(!microphone->isRecordingRunning());
            QVERIFY(microphone->echoButton()->isEnabled());
            return;
        }
        // Accepted: the appliance got the stop, the account is forgotten on this computer and
        // in the keyring, the device stays trusted, and the fresh gate asks for the sign-in.
        QTRY_VERIFY_WITH_TIMEOUT(freshGate() && freshGate() != m_gate.data(), 15000);
        // Exactly one: the recording must be ended at the appliance, and the request must not be
        // sent twice.
        QCOMPARE(countRequests(m_emulator->requests(), u"/api/v1/recording/stop"_s), 1);
        QVERIFY(!alive || !session->isActive());
        QVERIFY(!m_settings->isAccountBound());
        QCOMPARE(run(m_keyring->sessionFor(kIdentity)), std::nullopt);
        QVERIFY(run(m_keyring->pinFor(kIdentity)));
        LaunchGate* fresh = freshGate();
        QTRY_COMPARE_WITH_TIMEOUT(fresh->view(), LaunchGate::View::onboarding, 15000);
        // With the pin still in the keyring the setup goes straight to the sign-in step. After a
        // disconnect the same gate has to begin elsewhere, as the disconnect test checks.
        QTRY_COMPARE_WITH_TIMEOUT(fresh->onboarding()->step(), OnboardingStep::login, 15000);
    }

    // The microphone card in its section measures while the screen shows; when the screen goes,
    // also while the meter is still opening, no record stream of this process stays open.
    void microphoneCardLeavesNoRecordStream_data()
    {
        QTest::addColumn<bool>("whileOpening");
        QTest::newRow("measuring") << false;
        QTest::newRow("still opening") << true;
    }
    void microphoneCardLeavesNoRecordStream()
    {
        // Record streams are counted on the sound server, so without the one made for tests the
        // numbers would depend on the computer.
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test sound server (scripts/with-test-services)");
        QFETCH(bool, whileOpening);
        // Cards of earlier tests may still be closing.
        QTRY_COMPARE_WITH_TIMEOUT(mebrix::testing::ownRecordStreams(), 0, 10000);
        {
            // The inner block is what makes the screen go: the window is destroyed at its closing
            // brace, and the count after it looks at what is left.
            const Standalone made = standalone(1100);
            auto* microphone = made.screen->findChild<MicrophoneCard*>();
            QVERIFY(microphone);
            QCOMPARE(microphone->objectName(), u"settingsCard-microphone"_s);
            QVERIFY(microphone->echoButton());
            // The row for "still opening" skips both waits, so the window is destroyed right after
            // it was built, before the meter was seen running.
            if (!whileOpening) {
                QTRY_VERIFY_WITH_TIMEOUT(microphone->isMeterRunning(), 15000);
                QTRY_COMPARE_WITH_TIMEOUT(mebrix::testing::ownRecordStreams(), 1, 10000);
            }
        }
        // Polled, because a stream may take a moment to close after its card is gone.
        QTRY_COMPARE_WITH_TIMEOUT(mebrix::testing::ownRecordStreams(), 0, 10000);
    }

    void signOutWithoutRecordingAsksOnce()
    {
        AppShell* shell = openSignedInShell();
        QVERIFY(shell);
        shell->settingsScreen()->deviceCard()->signOutButton()->click();
        controls::ConfirmDialog* asked = nullptr;
        QTRY_VERIFY((asked = question(shell->window())));
        // With no recording running the first dialog is already the sign-out question; the one
        // about ending a recording must not come before it.
        QCOMPARE(asked->confirmButton()->label(), u"Abmelden"_s);
        asked->confirmButton()->click();
        // The stack now has another gate on top. If the old gate has been deleted, m_gate is null
        // and the comparison still holds.
        QTRY_VERIFY_WITH_TIMEOUT(freshGate() && freshGate() != m_gate.data(), 15000);
        QCOMPARE(run(m_keyring->sessionFor(kIdentity)), std::nullopt);
        QVERIFY(run(m_keyring->pinFor(kIdentity)));
    }

    void disconnectForgetsDeviceAndAccountSettings()
    {
        AppShell* shell = openSignedInShell();
        QVERIFY(shell);
        QTRY_VERIFY_WITH_TIMEOUT(m_settings->isAccountBound(), 15000);
        recording::RecordingSession* session = startRecording(shell);
        QVERIFY(session);
        // The stop request counted at the end must come from the disconnect, so everything
        // recorded up to here is dropped.
        m_emulator->clearRecords();
        DeviceConnectionCard* card = shell->settingsScreen()->deviceCard();

        // Declined: nothing changes.
        card->disconnectButton()->click();
        controls::ConfirmDialog* asked = nullptr;
        QTRY_VERIFY((asked = question(shell->window())));
        QCOMPARE(asked->confirmButton()->label(), u"Trennen"_s);
        asked->cancelButton()->click();
        QTRY_VERIFY(!question(shell->window()));
        // Leaves time for a disconnect that ignored the refusal to reach the recording, the pin or
        // the settings before they are checked.
        QTest::qWait(100);
        QVERIFY(session->isActive());
        QVERIFY(run(m_keyring->pinFor(kIdentity)));
        QVERIFY(m_settings->isAccountBound());

        card->disconnectButton()->click();
        // A single question covers the running recording too. If a second one came, nobody would
        // answer it and the wait for the fresh gate would run out.
        QTRY_VERIFY((asked = question(shell->window())));
        asked->confirmButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(freshGate() && freshGate() != m_gate.data(), 15000);
        // The recording was stopped at the appliance first; the device and its sign-in are gone,
        // and so are the account's personal settings on this computer.
        QCOMPARE(countRequests(m_emulator->requests(), u"/api/v1/recording/stop"_s), 1);
        // This is the difference from signing out: there the pin stays and only the session goes,
        // here both are removed.
        QCOMPARE(run(m_keyring->pinFor(kIdentity)), std::nullopt);
        QCOMPARE(run(m_keyring->sessionFor(kIdentity)), std::nullopt);
        QVERIFY(!m_settings->isAccountBound());
        // Setup starts again: nothing remembered to resume, so the search decides.
        LaunchGate* fresh = freshGate();
        // The fake search runs until it is told to stop, so the gate stays in its search until
        // end() reports that nothing was found.
        QTRY_VERIFY(m_discoveries.last() && m_discoveries.last()->isRunning());
        m_discoveries.last()->end();
        QTRY_COMPARE_WITH_TIMEOUT(fresh->view(), LaunchGate::View::onboarding, 15000);
        QVERIFY(fresh->onboarding()->step() != OnboardingStep::login);
    }

    void technicalDetailsForIt()
    {
        const Standalone made = standalone(1100);
        TechnicalDetailsCard* card = made.screen->technicalDetails();
        // The card starts folded, and a control inside it must be hidden with it, not merely
        // covered.
        QVERIFY(!card->isExpanded());
        QVERIFY(!card->audioTracksSwitch()->isVisible());
        card->toggleButton()->click();
        QVERIFY(card->isExpanded());
        QCOMPARE(card->value(u"address"_s)->text(), u"127.0.0.1:%1"_s.arg(m_emulator->port()));
        QCOMPARE(card->value(u"certificateName"_s)->text(), u"demo.example.org"_s);
        const QString shown = card->value(u"fingerprint"_s)->text();
        // 31 colons separate 32 groups. The card also breaks the fingerprint over lines and writes
        // it in capitals, so the separators are taken out before it is compared with the value of
        // the emulator.
        QCOMPARE(shown.count(u':'), 31);
        QCOMPARE(QString(shown).remove(u':').remove(u'\n'), m_emulator->fingerprint().toUpper());
        // These rows can show text that comes from the device or from the network, so none of them
        // may be left to guess whether it is markup.
        for (const QString& row : { u"address"_s, u"certificateName"_s, u"fingerprint"_s, u"discoveryLog"_s,
                 u"requestLog"_s, u"folder"_s })
            QCOMPARE(card->value(row)->textFormat(), Qt::PlainText);
        // The switch is the hybrid diagnostics setting; the folder row shows while it is on.
        m_settings->setHybridProbe(false);
        QVERIFY(!card->isRowShown(u"folder"_s));
        card->audioTracksSwitch()->click();
        QVERIFY(m_settings->hybridProbe());
        QVERIFY(card->isRowShown(u"folder"_s));
        QCOMPARE(card->value(u"folder"_s)->text(), u"wird bei der nächsten Aufnahme angelegt"_s);
        // Changed in the settings this time, not by a click: the switch and the folder row have to
        // follow a change made elsewhere.
        m_settings->setHybridProbe(false);
        QVERIFY(!card->audioTracksSwitch()->isChecked());
        QVERIFY(!card->isRowShown(u"folder"_s));
        // No token anywhere in the card.
        for (const QLabel* label : card->findChildren<QLabel*>())
            QVERIFY(!label->text().contains(m_emulator->tokenFor(u"anna.schmidt"_s)));
        // The card already exists when the language changes, so its label has to be translated
        // again in place.
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::english);
        QCOMPARE(card->toggleButton()->label(), u"For your IT team"_s);
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
    }

    void accessibleNamesInBothLanguages_data()
    {
        // The names are given for each language, so a text that was left in the other language
        // shows up as missing.
        QTest::addColumn<bool>("german");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("de") << true
                            << QStringList { u"Profil"_s, u"Passwort"_s, u"Darstellung"_s, u"Sprache"_s,
                                   u"Aufnahme"_s, u"Geräteverbindung"_s, u"Mikrofon"_s,
                                   u"Technische Details"_s, u"Administration"_s, u"Echo prüfen"_s,
                                   u"Verbindung prüfen"_s, u"Abmelden"_s,
                                   u"Verbindung trennen und neu einrichten"_s, u"Für die IT-Betreuung"_s,
                                   u"Tonspuren mitschreiben"_s, u"Zur Administration"_s };
        QTest::newRow("en") << false
                            << QStringList { u"Profile"_s, u"Password"_s, u"Appearance"_s, u"Language"_s,
                                   u"Recording"_s, u"Device connection"_s, u"Microphone"_s,
                                   u"Technical details"_s, u"Administration"_s, u"Check echo"_s,
                                   u"Check connection"_s, u"Sign out"_s, u"Disconnect and set up again"_s,
                                   u"For your IT team"_s, u"Record audio tracks"_s,
                                   u"Go to administration"_s };
    }

    void accessibleNamesInBothLanguages()
    {
        QFETCH(bool, german);
        QFETCH(QStringList, names);
        SettingsScreen::Actions actions;
        // An empty action is enough: without one the administration entry is not offered and its
        // name could not be found. The check action does the same for the connection button.
        actions.goToAdministration = [] {};
        actions.connectionCheck
            = [](DeviceConnectionCard* card, const ConnectedAppliance&) { card->setCheckAction([] {}); };
        const Standalone made = standalone(1100, actions, { u"users.manage"_s });
        // Unfolded, so that the switch for the audio tracks is among the controls that are
        // collected.
        made.screen->technicalDetails()->setExpanded(true);
        // Set after the screen was built, so the names must also change on widgets that already
        // exist.
        l10n::ActiveLanguage::instance().setSetting(
            german ? settings::AppLanguage::german : settings::AppLanguage::english);
        QList<AccessibleControl> controls;
        collectControls(QAccessible::queryAccessibleInterface(made.window.get()), controls);
        QStringList found;
        for (const AccessibleControl& control : std::as_const(controls)) {
            // Applies to all controls that were collected, also those not in the list, so a new
            // control without a name fails here.
            QVERIFY2(!control.name.trimmed().isEmpty(),
                qPrintable(u"nameless control: "_s
                    + QString::fromLatin1(control.object->metaObject()->className())));
            found.append(control.name);
        }
        // Only asks that each name is present. Further controls, such as those that depend on the
        // microphones of the computer, do not disturb it.
        for (const QString& name : std::as_const(names))
            QVERIFY2(found.contains(name), qPrintable(name + u" not in "_s + found.join(u" | "_s)));
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
    }

    void tabOrderRunsTopToBottom_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("german");
        QTest::newRow("wide, with jump column, de") << 1100 << true;
        QTest::newRow("wide, with jump column, en") << 1100 << false;
        QTest::newRow("narrow, de") << 700 << true;
        QTest::newRow("narrow, en") << 700 << false;
    }

    // Every control Tab reaches, across all cards, in the order a keyboard user meets them, and
    // each with the name assistive technology reads for it.
    void tabOrderRunsTopToBottom()
    {
        QFETCH(int, width);
        QFETCH(bool, german);
        // Set before the screen is built here, because the order and the positions are measured
        // with the texts of that language.
        l10n::ActiveLanguage::instance().setSetting(
            german ? settings::AppLanguage::german : settings::AppLanguage::english);
        // A failed check returns from the middle of the test, and the guard restores German on
        // that way out as well.
        const auto restoreLanguage
            = qScopeGuard([] { l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german); });
        SettingsScreen::Actions actions;
        actions.goToAdministration = [] {};
        actions.connectionCheck
            = [](DeviceConnectionCard* card, const ConnectedAppliance&) { card->setCheckAction([] {}); };
        const Standalone made = standalone(width, actions, { u"users.manage"_s });
        SettingsScreen* screen = made.screen;
        screen->technicalDetails()->setExpanded(true);
        QTRY_COMPARE(screen->isJumpColumnShown(), width >= SettingsScreen::jumpColumnFromWidth);
        // The focus starts on the window itself, so the first Tab leads to the first control.
        made.window->setFocus(Qt::OtherFocusReason);
        QList<QWidget*> order;
        QTest::keyClick(made.window.get(), Qt::Key_Tab);
        // Stops when the focus comes round to a widget already seen, or when there is none. The
        // limit of 80 ends the loop should neither happen.
        for (int i = 0; i < 80; ++i) {
            QWidget* focused = QApplication::focusWidget();
            if (!focused || order.contains(focused))
                break;
            order.append(focused);
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        // With an empty list the loops below would have nothing to check and would pass, so a
        // minimum is asked for first.
        QVERIFY(order.size() > 5);
        // Named as a screen reader announces them (a combo box by its label).
        for (QWidget* widget : std::as_const(order)) {
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(node);
            QString name = node->text(QAccessible::Name);
            // The name comes from the label that is linked to the box. With no linked label the
            // name stays empty, and the check below reports the box.
            if (node->role() == QAccessible::ComboBox) {
                const auto labels = node->relations(QAccessible::Label);
                name = labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
            }
            QVERIFY2(!name.trimmed().isEmpty(),
                qPrintable(u"nameless: %1 %2"_s.arg(
                    QString::fromLatin1(widget->metaObject()->className()), widget->objectName())));
        }
        qsizetype index = 0;
        if (screen->isJumpColumnShown()) {
            // First the jump column, in its order.
            const QList<JumpEntry*> entries = screen->jumpColumn()->shownEntries();
            // value() gives null past the end of the list, so an order that is too short fails the
            // comparison instead of reading out of range.
            for (JumpEntry* entry : entries)
                QCOMPARE(order.value(index++), static_cast<QWidget*>(entry));
        }
        // Then the settings, top to bottom and left to right within a row.
        QWidget* page = screen->scrollArea()->widget();
        // Starts before the top left corner, so that a first control at 0,0 also counts as coming
        // after it.
        QPoint last(-1, -1);
        int settingsControls = 0;
        for (; index < order.size(); ++index) {
            QWidget* widget = order.at(index);
            // Once the column is done the focus must stay inside the page; a jump entry that
            // turned up again here would fail.
            QVERIFY2(page->isAncestorOf(widget), widget->metaObject()->className());
            // Relative to the page and not to the view, because moving the focus may scroll, and
            // that must not change the measured order.
            const QPoint at = widget->mapTo(page, QPoint(0, 0));
            // A control at 300,40 may follow one at 20,40 as they share a row, but not the other
            // way round; a larger y is accepted at any x.
            QVERIFY2(at.y() > last.y() || (at.y() == last.y() && at.x() > last.x()),
                qPrintable(u"%1 at %2,%3 after %4,%5"_s.arg(widget->objectName())
                               .arg(at.x())
                               .arg(at.y())
                               .arg(last.x())
                               .arg(last.y())));
            last = at;
            ++settingsControls;
        }
        // The order alone would also hold if a control could not be reached at all, so the
        // important ones are named here.
        QList<QWidget*> expected { screen->deviceCard()->checkButton(), screen->deviceCard()->signOutButton(),
            screen->deviceCard()->disconnectButton(), screen->technicalDetails()->toggleButton(),
            screen->technicalDetails()->audioTracksSwitch(), screen->administrationEntry()->button() };
        // The microphone's controls, where the computer has a microphone to choose.
        auto* microphone = screen->findChild<MicrophoneCard*>();
        QVERIFY(microphone);
        if (!microphone->devices().isEmpty())
            expected << microphone->picker() << microphone->echoButton();
        for (QWidget* widget : expected)
            QVERIFY2(order.contains(widget), qPrintable(widget->objectName()));
        QVERIFY(settingsControls >= expected.size());
    }

    void deviceTextIsShownAsText_data()
    {
        // The names contain tags and an ampersand, so markup that took effect would change the
        // text that is shown.
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("name");
        QTest::newRow("sidebar: connected to") << u"sidebar"_s << u"<b>Büro</b> & <img src=x>"_s;
        QTest::newRow("owner tag: recorded by") << u"owner"_s << u"<i>Anna</i> <a href=x>Link</a>"_s;
        QTest::newRow("device card") << u"card"_s << u"<b>Büro</b>"_s;
    }

    void deviceTextIsShownAsText()
    {
        QFETCH(QString, where);
        QFETCH(QString, name);
        if (where == u"sidebar"_s) {
            QWidget window;
            const transport::PinnedConnection connection { u"127.0.0.1"_s, m_emulator->port(), std::nullopt,
                m_emulator->fingerprint(), m_emulator->tokenFor(u"anna.schmidt"_s) };
            lists::SharedMeetingList meetings(connection);
            lists::SharedProjectList projects(connection);
            // The lists are declared before the sidebar that points to them, so they are destroyed
            // after it.
            AppSidebar sidebar(name, u"anna.schmidt"_s, &meetings, &projects, {}, &window);
            const QString plain = u"Verbunden mit "_s + name;
            // A tooltip has no text format of its own and Qt guesses, so the name is escaped
            // there. The accessible name is read out as it stands and must stay unescaped, or the
            // user would hear the entities.
            QCOMPARE(sidebar.statusDot()->toolTip(), plain.toHtmlEscaped());
            QCOMPARE(shownTooltip(sidebar.statusDot()->toolTip()), plain);
            QCOMPARE(sidebar.statusDot()->accessibleName(), plain);
        } else if (where == u"owner"_s) {
            // The same rule for the tag: escaped in the tooltip, plain in the accessible name.
            widgets::MeetingOwnerTag tag(name, std::nullopt, false);
            const QString plain = u"Aufgenommen von "_s + name;
            QCOMPARE(tag.toolTip(), plain.toHtmlEscaped());
            QCOMPARE(shownTooltip(tag.toolTip()), plain);
            QCOMPARE(tag.accessibleName(), plain);
        } else {
            DeviceConnectionCard card(
                name, [] {}, [] {});
            // A label can be fixed to plain text, so the name is stored here unchanged and needs
            // no escaping.
            QCOMPARE(card.nameLabel()->textFormat(), Qt::PlainText);
            QCOMPARE(card.nameLabel()->text(), name);
        }
    }

    // Pictures of the settings for people to look at, written beside the test binary: both
    // languages, both themes, wide (with jump column) and narrow, the view and the whole page.
    void screenshots()
    {
        widgets::registerBundledFonts();
        const QString dir = QDir(QString::fromLatin1(QT_TESTCASE_BUILDDIR)).filePath(u"screenshots"_s);
        QDir().mkpath(dir);
        for (const auto& [size, tag] :
            { std::pair { QSize(1280, 820), u"wide"_s }, std::pair { QSize(980, 820), u"narrow"_s } }) {
            // The size is that of the whole window. The sidebar takes its part, so at 980 the
            // settings are left with too little width for the jump column, as the check further
            // down confirms.
            AppShell* shell = openSignedInShell(size);
            QVERIFY(shell);
            SettingsScreen* screen = shell->settingsScreen();
            screen->technicalDetails()->setExpanded(true);
            QTRY_COMPARE(screen->isJumpColumnShown(), tag == u"wide"_s);
            for (const auto& [language, code] : { std::pair { settings::AppLanguage::german, u"de"_s },
                     std::pair { settings::AppLanguage::english, u"en"_s } }) {
                l10n::ActiveLanguage::instance().setSetting(language);
                for (const bool dark : { false, true }) {
                    theme::MebrixTheme look;
                    look.dark = dark;
                    look.colors = dark ? theme::MebrixColors::dark() : theme::MebrixColors::light();
                    widgets::applyApplicationTheme(look);
                    // Gives the widgets time to take over the new theme and lay themselves out
                    // before the picture is taken.
                    QTest::qWait(50);
                    const QString name = u"settings-%1-%2-%3"_s.arg(tag, code, dark ? u"dark"_s : u"light"_s);
                    // The previous round ended at the device section, so the view goes back to the
                    // top first.
                    screen->scrollArea()->verticalScrollBar()->setValue(0);
                    QVERIFY(m_stack->grab().save(u"%1/%2.png"_s.arg(dir, name)));
                    screen->jumpTo(SettingsSection::device);
                    QVERIFY(m_stack->grab().save(u"%1/%2-device.png"_s.arg(dir, name)));
                    QWidget* page = screen->scrollArea()->widget();
                    // Sized in device pixels, so the picture keeps its sharpness: at a ratio of 2
                    // a page of 900 by 2000 needs 1800 by 4000.
                    QPixmap whole(page->size() * page->devicePixelRatioF());
                    whole.setDevicePixelRatio(page->devicePixelRatioF());
                    whole.fill(look.colors.background);
                    // Drawn from the page itself, so the parts outside the view are included.
                    // Without the flag for the window background, the filled colour of the theme
                    // stays visible behind the cards.
                    page->render(&whole, QPoint(), QRegion(), QWidget::DrawChildren);
                    QVERIFY(whole.save(u"%1/%2-page.png"_s.arg(dir, name)));
                }
            }
            // Language and theme belong to the whole application, so both are put back before the
            // next window opens.
            l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
            widgets::applyApplicationTheme(theme::MebrixTheme {});
            // The old shell has to be gone before the next one signs in against the same emulator,
            // and the wait lets its closing work run out.
            m_stack.reset();
            QTest::qWait(300);
        }
    }
};

// Provides main() with a QApplication and runs the private slots, each one that has a matching
// _data slot once for every row. The class is declared in a source file, so its moc output has to
// be included below.
QTEST_MAIN(TestSettingsScreen)
#include "test_settings_screen.moc"
