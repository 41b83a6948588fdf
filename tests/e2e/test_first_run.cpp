// The first-run journey of the real app: the root from app/core with its launch gate, on the
// offscreen platform, against the real appliance emulator over real TLS, with pins and sign-ins in
// the real Secret Service (scripts/with-test-services). The user finds nothing on the network,
// connects by hand, signs in, and the next start (a fresh process) is signed in without a word.
// Then the device gets a new certificate: it is never pinned and never gets a password.
//
// Runs in its own network namespace so that the app's multicast search never reaches a real
// network. Settings and app data live in a temporary folder; the app's records in
// the keyring are removed before and after.
//
// Screenshots of every step (German and English, light and dark) go to $MEBRIX_E2E_SCREENSHOTS or
// to e2e-screenshots/ in the working folder.
#include "e2e_app.h"
#include "support/coro_test.h"
#include "support/emulator.h"

#include "controls/app_button.h"
#include "controls/confirm_dialog.h"
#include "core/mebrix_app.h"
#include "core/run_app.h"
#include "core/theme_transition.h"
#include "embedding/messenger.h"
#include "screens/launch_gate.h"
#include "screens/common/error_card.h"
#include "screens/onboarding/login_body.h"
#include "screens/onboarding/manual_body.h"
#include "screens/onboarding/no_device_body.h"
#include "screens/onboarding/onboarding_screen.h"
#include "screens/onboarding/searching_body.h"
#include "screens/onboarding/step_switcher.h"
#include "screens/settings/device_connection_card.h"
#include "screens/settings/settings_screen.h"
#include "screens/shell/app_shell.h"
#include "screens/shell/app_sidebar.h"
#include "screens/shell/meeting_controls.h"
#include "screens/shell/meetings_area.h"
#include "screens/shell/shell_areas.h"
#include "screens/shell/sidebar_meetings.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"
#include "trust/secure_storage_adapter.h"
#include "trust/secure_trust_store.h"
#include "trust/storage_keys.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <unistd.h>

using namespace mebrix;
using namespace mebrix::screens;
using mebrix::testing::Emulator;
using mebrix::testing::run;
using namespace mebrix::testing::e2e;
using namespace Qt::StringLiterals;

namespace {

const char* const phaseVariable = "MEBRIX_E2E_PHASE";

QList<trust::PinnedAppliance> keyringPins()
{
    trust::SecureTrustStore store(std::make_shared<trust::SecureStorageAdapter>());
    return run(store.allPins());
}

int countRequests(const QJsonArray& requests, const QString& path)
{
    return int(std::count_if(requests.begin(), requests.end(),
        [&path](const QJsonValue& r) { return r.toObject().value(u"path"_s).toString() == path; }));
}

bool hasSessionBus()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace

// ---- the first start and the checks around it

class TestFirstRun : public QObject {
    Q_OBJECT

    std::unique_ptr<Emulator> m_emulator;
    QString m_shots;

    // The window as it looks now in both languages and both themes; ends German and light.
    void shootAll(AppRun& app, const QString& step)
    {
        settings::SettingsService& settings = settings::SettingsScope::of();
        const auto settle = [&app] {
            QTRY_VERIFY(app.window.findChildren<core::ThemeTransition*>().isEmpty());
            for (StepSwitcher* switcher : app.window.findChildren<StepSwitcher*>())
                QTRY_VERIFY(!switcher->isSwitching());
            QTest::qWait(30);
        };
        for (const auto& [language, tag] : { std::pair { settings::AppLanguage::german, u"de"_s },
                 std::pair { settings::AppLanguage::english, u"en"_s } }) {
            for (const auto& [mode, look] : { std::pair { settings::ThemeMode::light, u"light"_s },
                     std::pair { settings::ThemeMode::dark, u"dark"_s } }) {
                settings.setAppLanguage(language);
                settings.setThemeMode(mode);
                settle();
                const QString file = u"%1/%2-%3-%4.png"_s.arg(m_shots, step, tag, look);
                QVERIFY2(app.window.grab().save(file), qPrintable(file));
            }
        }
        settings.setAppLanguage(settings::AppLanguage::german);
        settings.setThemeMode(settings::ThemeMode::light);
        settle();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!hasSessionBus())
            QSKIP("No D-Bus session: run through scripts/with-test-services for a Secret Service.");
        if (qEnvironmentVariableIsEmpty(isolatedVariable))
            QSKIP("No private network namespace (needs root and unshare): the app's search must not reach a "
                  "real network.");
        m_shots = screenshotDir();
        wipeTrustRecords();
        m_emulator = std::make_unique<Emulator>();
        QVERIFY2(m_emulator->start(), qPrintable(m_emulator->error()));
    }

    void cleanupTestCase()
    {
        if (m_emulator)
            wipeTrustRecords();
        m_emulator.reset();
    }

    void firstStartPairsByHandAndSignsIn()
    {
        AppRun app;
        QTRY_VERIFY(app.gate());
        LaunchGate* gate = app.gate();
        QCOMPARE(gate->view(), LaunchGate::View::splash);
        QVERIFY(gate->splash());
        shootAll(app, u"01-splash"_s);

        // Nothing on this network: after its search the gate hands over to the onboarding.
        QTRY_COMPARE_WITH_TIMEOUT(gate->view(), LaunchGate::View::onboarding, 15000);
        OnboardingScreen* onboarding = gate->onboarding();
        QCOMPARE(onboarding->step(), OnboardingStep::searching);
        shootAll(app, u"02-searching"_s);
        QTRY_COMPARE_WITH_TIMEOUT(onboarding->step(), OnboardingStep::choose, 15000);
        QTRY_COMPARE(
            onboarding->switcher()->currentPage(), static_cast<QWidget*>(onboarding->noDeviceBody()));
        shootAll(app, u"03-no-device"_s);

        // From here on the keyboard alone.
        QTRY_COMPARE(QApplication::focusWidget(),
            static_cast<QWidget*>(onboarding->noDeviceBody()->searchAgainButton()));
        press(Qt::Key_Tab);
        QCOMPARE(
            QApplication::focusWidget(), static_cast<QWidget*>(onboarding->noDeviceBody()->manualButton()));
        press(Qt::Key_Space);
        QTRY_COMPARE(onboarding->step(), OnboardingStep::manual);
        ManualBody* manual = onboarding->manualBody();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(manual->addressField()));
        typeText(u"127.0.0.1:%1"_s.arg(m_emulator->port()));
        press(Qt::Key_Tab);
        // A typo first: the wrong device must not be stored.
        typeText(QString(m_emulator->fingerprint()).replace(0, 4, u"0000"_s));
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(onboarding->errorCard()->isVisible(), 15000);
        QCOMPARE(onboarding->step(), OnboardingStep::manual);
        QVERIFY(keyringPins().isEmpty());
        shootAll(app, u"04-manual-mismatch"_s);

        manual->fingerprintField()->setFocus(Qt::TabFocusReason);
        manual->fingerprintField()->selectAll();
        typeText(m_emulator->fingerprint().left(32) + u' ' + m_emulator->fingerprint().mid(32));
        QCOMPARE(manual->fingerprintField()->text().size(), 65);
        shootAll(app, u"05-manual-filled"_s);
        manual->fingerprintField()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Return);

        QTRY_COMPARE_WITH_TIMEOUT(onboarding->step(), OnboardingStep::login, 15000);
        QVERIFY(!onboarding->errorCard()->isVisible());
        LoginBody* login = onboarding->loginBody();
        QCOMPARE(login->badge()->label(), u"Sicher verbunden"_s);
        QCOMPARE(login->trustNote()->text(),
            u"Das Gerät wurde als vertrauenswürdig gespeichert. Beim nächsten Start verbindet sich die App von selbst."_s);
        const QList<trust::PinnedAppliance> pins = keyringPins();
        QCOMPARE(pins.size(), 1);
        QCOMPARE(pins.first().fingerprint, m_emulator->fingerprint());
        shootAll(app, u"06-login"_s);

        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(login->usernameField()));
        typeText(u"anna.schmidt"_s);
        press(Qt::Key_Return);
        typeText(m_emulator->passwordOf(u"anna.schmidt"_s));
        press(Qt::Key_Return);

        QTRY_COMPARE_WITH_TIMEOUT(gate->view(), LaunchGate::View::shell, 15000);
        AppShell* shell = gate->shell();
        QTRY_VERIFY_WITH_TIMEOUT(shell->isBuilt(), 15000);
        QCOMPARE(shell->sidebar()->userLabel()->text(), u"Anna Schmidt"_s);
        QCOMPARE(shell->sidebar()->statusDot()->toolTip(), u"Verbunden mit 127.0.0.1"_s);
        QCOMPARE(countRequests(m_emulator->requests(), u"/api/v1/auth/login"_s), 1);
        shootAll(app, u"07-signed-in"_s);

        // The meetings, grouped by project: the choice outlives the process (the next start checks).
        shell->sidebar()->showAllItem()->click();
        QTRY_COMPARE(shell->area(), ShellArea::meetings);
        MeetingsArea* area = shell->meetingsArea();
        QTRY_COMPARE_WITH_TIMEOUT(area->body(), MeetingsArea::Body::groups, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(area->groupingToggle()->buttonFor(u"byProject"_s)->isEnabled(), 15000);
        QTest::mouseClick(area->groupingToggle()->buttonFor(u"byProject"_s), Qt::LeftButton);
        QTRY_VERIFY(area->groupLabels().contains(u"Stadtwerke Relaunch"_s));
        QTRY_VERIFY(shell->sidebar()->meetingList()->groupLabels().contains(u"Stadtwerke Relaunch"_s));
        QTest::qWait(300); // the area's fade-in
        shootAll(app, u"07b-meetings-by-project"_s);
    }

    void secondStartIsSignedInWithoutAWord()
    {
        m_emulator->clearRecords();
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(phaseVariable), u"second"_s);
        environment.insert(u"MEBRIX_E2E_SCREENSHOTS"_s, m_shots);
        second.setProcessEnvironment(environment);
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(second.waitForStarted());
        QVERIFY(second.waitForFinished(90000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // Resuming needs nothing from the device: no sign-in, no password.
        QCOMPARE(countRequests(m_emulator->requests(), u"/api/v1/auth/login"_s), 0);
    }

    void newCertificateIsNeverPinnedAndGetsNoPassword()
    {
        const QList<trust::PinnedAppliance> before = keyringPins();
        QCOMPARE(before.size(), 1);

        AppRun app;
        QTRY_VERIFY(app.gate());
        QTRY_COMPARE_WITH_TIMEOUT(app.gate()->view(), LaunchGate::View::shell, 15000);
        // Sign out by keyboard (settings, then sign out): the device stays trusted, the sign-in is gone.
        AppShell* shell = app.gate()->shell();
        QTRY_VERIFY_WITH_TIMEOUT(shell->isBuilt(), 15000);
        shell->sidebar()->settingsButton()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        QTRY_COMPARE(shell->area(), ShellArea::settings);
        controls::AppButton* signOut = shell->settingsScreen()->deviceCard()->signOutButton();
        signOut->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(signOut));

        // The shell may still have requests in flight on connections made with the old
        // certificate; only connections opened after the switch count below.
        int lastOldConnection = 0;
        for (const QJsonValue& connection : m_emulator->connections())
            lastOldConnection = std::max(lastOldConnection, connection[u"id"_s].toInt());
        const QString replaced = m_emulator->newCertificate();
        QVERIFY(replaced != before.first().fingerprint);
        m_emulator->clearRecords();
        press(Qt::Key_Space);
        // "Abmelden?" comes up with its confirm button focused; the keyboard confirms it.
        controls::ConfirmDialog* question = nullptr;
        QTRY_VERIFY((question
            = qobject_cast<controls::ConfirmDialog*>(controls::ModalSheet::topSheet(&app.window))));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(question->confirmButton()));
        press(Qt::Key_Space);

        // A fresh gate: the remembered device is paired but signed out, so it is verified at once.
        QTRY_VERIFY(app.gate() && app.gate()->view() == LaunchGate::View::onboarding);
        OnboardingScreen* onboarding = app.gate()->onboarding();
        QTRY_VERIFY_WITH_TIMEOUT(
            !onboarding->isBusy() && onboarding->step() == OnboardingStep::choose, 15000);
        QVERIFY(onboarding->errorCard()->isVisible());
        QVERIFY2(onboarding->errorCard()->title().startsWith(
                     u"Das Gerät weist sich anders aus als bei der Einrichtung."_s),
            qPrintable(onboarding->errorCard()->title()));
        shootAll(app, u"08-certificate-changed"_s);

        QCOMPARE(keyringPins(), before);
        const QJsonArray requests = m_emulator->requests();
        QCOMPARE(countRequests(requests, u"/api/v1/auth/login"_s), 0);
        const auto overNewCertificate = std::count_if(requests.begin(), requests.end(),
            [&](const QJsonValue& request) { return request[u"connection"_s].toInt() > lastOldConnection; });
        QCOMPARE(overNewCertificate, 0);
        m_emulator->restoreCertificate();
    }
};

// ---- the second start, in a process of its own

class TestSecondStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void landsSignedIn()
    {
        AppRun app;
        QTRY_VERIFY(app.gate());
        QTRY_COMPARE_WITH_TIMEOUT(app.gate()->view(), LaunchGate::View::shell, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(app.gate()->shell()->isBuilt(), 15000);
        QCOMPARE(app.gate()->shell()->sidebar()->userLabel()->text(), u"Anna Schmidt"_s);
        // The grouping chosen in the first run is still in force.
        SidebarMeetings* sidebar = app.gate()->shell()->sidebar()->meetingList();
        QTRY_VERIFY_WITH_TIMEOUT(sidebar->isLoaded(), 15000);
        QTRY_VERIFY(sidebar->groupLabels().contains(u"Stadtwerke Relaunch"_s));
        QTRY_VERIFY(app.window.findChildren<core::ThemeTransition*>().isEmpty());
        QTest::qWait(50);
        app.window.grab().save(screenshotDir() + u"/09-second-start.png"_s);
    }
};

int main(int argc, char** argv)
{
    const bool second = qgetenv(phaseVariable) == "second";
    if (!second) {
        if (const auto code = rerunInOwnNetwork(argc, argv))
            return *code;
    }

    // Settings and app data of this run only (the second start shares them).
    std::unique_ptr<QTemporaryDir> home;
    if (!second) {
        home = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", (home->path() + u"/config"_s).toUtf8());
        qputenv("XDG_DATA_HOME", (home->path() + u"/data"_s).toUtf8());
        qputenv("XDG_CACHE_HOME", (home->path() + u"/cache"_s).toUtf8());
    }
    QApplication application(argc, argv);
    if (second) {
        TestSecondStart test;
        return QTest::qExec(&test, argc, argv);
    }
    TestFirstRun test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_first_run.moc"
