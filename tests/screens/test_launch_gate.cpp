// The launch gate's decisions: resume the remembered device, open the onboarding, or wait for the
// search. The trust store is the real one over memory, the network operations and the search are
// driven by the test (a real device cannot be expired, raced or found on cue here; the real
// journey runs in tests/e2e).
#include "screens/fake_discovery.h"
#include "screens/gated_trust_store.h"
#include "support/coro_test.h"

#include "controls/app_button.h"
#include "controls/confirm_dialog.h"
#include "l10n/active_language.h"
#include "pairing/peer_identity.h"
#include "screens/launch_gate.h"
#include "screens/onboarding/choose_body.h"
#include "screens/onboarding/login_body.h"
#include "screens/onboarding/no_device_body.h"
#include "screens/onboarding/onboarding_screen.h"
#include "screens/onboarding/step_switcher.h"
#include "screens/settings/device_connection_card.h"
#include "screens/settings/settings_screen.h"
#include "screens/shell/app_shell.h"
#include "screens/shell/app_sidebar.h"
#include "screens/shell/shell_areas.h"
#include "screens/splash_view.h"
#include "widgets/screen_stack.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace mebrix;
using namespace mebrix::screens;
using mebrix::testing::FakeDiscoveries;
using mebrix::testing::GatedTrustStore;
using mebrix::testing::run;
using namespace Qt::StringLiterals;
using View = LaunchGate::View;

namespace {

// 64 hex digits. The advertised record, the stored pin and the faked device all use this one
// value, so comparisons between them match unless a test changes one.
const QString kFingerprint = QString(u"AB"_s).repeated(32);

// Advertises the same device that officeEndpoint(), officePin() and session() describe: the
// "device" attribute "buero" is their identity, and "fp" equals the pinned fingerprint. A change
// to one of the four helpers has to be made in the others too.
discovery::AppliancePeer officePeer()
{
    discovery::AppliancePeer peer;
    peer.name = u"Büro._mebrix._tcp.local"_s;
    peer.host = u"buero.local"_s;
    peer.port = 8443;
    peer.addresses = { u"192.0.2.7"_s };
    peer.attributes = { { u"device"_s, u"buero"_s }, { u"fp"_s, kFingerprint } };
    return peer;
}

// The last value is the name the connection is expected to carry as its sni. The pin holds the
// same one, so the expectation holds whichever of the two records it is read from.
trust::KnownEndpoint officeEndpoint()
{
    return { u"buero"_s, u"Büro"_s, u"192.0.2.7"_s, 8443, u"buero.example.org"_s };
}

trust::PinnedAppliance officePin()
{
    return { u"buero"_s, kFingerprint, u"Büro"_s, QDateTime::currentDateTimeUtc().addDays(-3),
        u"buero.example.org"_s };
}

// No expiry, a past expiry and a future one are the three cases the tests pass in. "token-1"
// differs from the "token-2" a fresh sign-in returns, so the token in a connection tells whether
// the stored session was used.
trust::DeviceSession session(std::optional<QDateTime> expiresAt)
{
    return { u"buero"_s, u"token-1"_s, u"anna.schmidt"_s, expiresAt };
}

// The device answers every probe with the pinned certificate; signing in always works.
pairing::PairingOperations deviceOperations()
{
    pairing::PairingOperations ops;
    // Address and port are ignored, so any endpoint appears to present the pinned certificate. The
    // lambdas capture nothing and take their arguments by value, so a suspended coroutine holds no
    // reference to the caller's data.
    ops.fetchServerFingerprint
        = [](QString, int, std::optional<QString>, std::chrono::milliseconds) -> QCoro::Task<QString> {
        co_return kFingerprint;
    };
    ops.fetchServerCertificateName
        = [](QString, int, std::optional<QString>,
              std::chrono::milliseconds) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    ops.answersAsMebrix = [](pairing::HealthProbe) -> QCoro::Task<bool> { co_return false; };
    ops.loginDevice = [](pairing::LoginRequest request) -> QCoro::Task<pairing::DeviceToken> {
        co_return pairing::DeviceToken { u"token-2"_s, QDateTime::currentDateTimeUtc().addDays(30),
            request.username };
    };
    return ops;
}

} // namespace

// A test fills the store with remember(), opens the gate with showGate(), then drives the newest
// fake search through offer(), end() or fail() and compares the gate's view. The store has to be
// filled first, because the gate starts reading it on its own.
class TestLaunchGate : public QObject {
    Q_OBJECT

    std::shared_ptr<GatedTrustStore> m_store;
    FakeDiscoveries m_discoveries;
    // Owns the gate once showGate() has handed it over; resetting the stack destroys both.
    std::unique_ptr<widgets::ScreenStack> m_stack;
    // Becomes null when the gate is destroyed, which is how the tests see that a gate is really
    // gone.
    QPointer<LaunchGate> m_gate;

    LaunchGate* showGate()
    {
        LaunchGate::Services services;
        // The service shares m_store with the test, so the gate sees what remember() wrote and the
        // test can count and hold the gate's reads.
        services.pairing.emplace(m_store, deviceOperations());
        services.discovery = m_discoveries.factory();
        m_gate = new LaunchGate(services);
        m_stack = std::make_unique<widgets::ScreenStack>();
        m_stack->resize(960, 720);
        m_stack->replaceAll(m_gate);
        m_stack->show();
        return m_gate;
    }

    // Destroyed searches leave a null pointer in the list and count as not running. An empty list
    // gives true as well, so this does not show that a search was ever made.
    bool noSearchRuns() const
    {
        return std::none_of(m_discoveries.made.begin(), m_discoveries.made.end(),
            [](const QPointer<mebrix::testing::FakeDiscovery>& d) { return d && d->isRunning(); });
    }

    void remember(std::optional<trust::DeviceSession> stored)
    {
        run(m_store->pin(officePin()));
        run(m_store->rememberEndpoint(officeEndpoint()));
        if (stored)
            run(m_store->saveSession(*stored));
        // Zeroed after the setup, so that later comparisons count only the endpoints the gate
        // itself remembers. The count of session reads is left alone; it starts fresh with the
        // store made in init().
        m_store->endpointsRemembered = 0;
    }

private Q_SLOTS:
    // The tests compare literal German texts, so the language must not depend on the machine.
    void initTestCase() { l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german); }

    void init()
    {
        m_store = std::make_shared<GatedTrustStore>();
        m_discoveries.made.clear();
    }

    void cleanup()
    {
        // The gate goes first, then one turn of the event loop lets pending deletions and resumed
        // routines finish before the next test replaces the store.
        m_stack.reset();
        QTest::qWait(0);
    }

    void nothingRememberedNothingFound()
    {
        LaunchGate* gate = showGate();
        QCOMPARE(gate->view(), View::splash);
        // last() is null until the gate has created its search, hence the check before
        // isRunning().
        QTRY_VERIFY(m_discoveries.last() && m_discoveries.last()->isRunning());
        QCOMPARE(m_discoveries.last()->timeout(), std::chrono::milliseconds(6000));
        QVERIFY(gate->splash());
        QCOMPARE(gate->splash()->statusText(), u"Gerät wird gesucht"_s);

        m_discoveries.last()->end();
        // Compared without waiting: the switch to the onboarding has to happen within end()
        // itself.
        QCOMPARE(gate->view(), View::onboarding);
        OnboardingScreen* onboarding = gate->onboarding();
        QVERIFY(onboarding);
        QCOMPARE(onboarding->step(), OnboardingStep::searching);
        // The onboarding runs its own, longer search; once that finds nothing, the no-device card.
        QTRY_COMPARE(m_discoveries.made.size(), 2);
        // last() now means the onboarding's search, the second one made; the gate's own search has
        // ended.
        QTRY_VERIFY(m_discoveries.last()->isRunning());
        QCOMPARE(m_discoveries.last()->timeout(), std::chrono::milliseconds(8000));
        m_discoveries.last()->end();
        QCOMPARE(onboarding->step(), OnboardingStep::choose);
        QTRY_COMPARE(
            onboarding->switcher()->currentPage(), static_cast<QWidget*>(onboarding->noDeviceBody()));
        const QList<QLabel*> labels = onboarding->noDeviceBody()->findChildren<QLabel*>();
        QVERIFY(std::any_of(
            labels.begin(), labels.end(), [](QLabel* l) { return l->text() == u"Kein Gerät gefunden"_s; }));
        QCOMPARE(onboarding->leadLabel()->text(), u"Es wurde kein Gerät gefunden."_s);
    }

    void expiredSessionOpensTheSignInForThatDevice()
    {
        // Expired a minute ago, so the stored token cannot be used although the device is still
        // pinned.
        remember(session(QDateTime::currentDateTimeUtc().addSecs(-60)));
        LaunchGate* gate = showGate();
        // No search result is awaited: the gate's search is still open when the onboarding shows.
        QTRY_COMPARE(gate->view(), View::onboarding);
        QVERIFY(gate->resumePeer());
        QCOMPARE(pairing::trustIdentityFor(*gate->resumePeer()), u"buero"_s);
        QVERIFY(noSearchRuns());
        OnboardingScreen* onboarding = gate->onboarding();
        QTRY_COMPARE(onboarding->step(), OnboardingStep::login);
        QCOMPARE(onboarding->loginBody()->trustNote()->text(),
            u"Das Gerät ist bekannt und hat sich ausgewiesen."_s);
        // The pin existed before the gate opened, so the sign-in must not present the device as
        // newly trusted.
        QVERIFY(!onboarding->justPinned());
        // The onboarding started no search of its own.
        QVERIFY(m_discoveries.made.size() <= 1);
        QVERIFY(noSearchRuns());
    }

    void sessionWithoutExpiryOpensTheSignedInScreen()
    {
        remember(session(std::nullopt));
        LaunchGate* gate = showGate();
        QTRY_COMPARE(gate->view(), View::shell);
        QCOMPARE(gate->connectedAppliance()->username, u"anna.schmidt"_s);
        QCOMPARE(gate->connectedAppliance()->connection.fingerprint, kFingerprint);
        // "token-1" is the stored token, so no new sign-in took place.
        QCOMPARE(gate->connectedAppliance()->connection.token, u"token-1"_s);
        QCOMPARE(gate->connectedAppliance()->connection.host, u"192.0.2.7"_s);
        QCOMPARE(gate->connectedAppliance()->connection.sni, std::optional(u"buero.example.org"_s));
        // The device does not answer here: the shell opens with the empty rights.
        QTRY_VERIFY_WITH_TIMEOUT(gate->shell()->isBuilt(), 15000);
        QCOMPARE(gate->shell()->sidebar()->statusDot()->toolTip(), u"Verbunden mit Büro"_s);
        QCOMPARE(gate->shell()->sidebar()->userLabel()->text(), u"anna.schmidt"_s);
        // No search outlives the decision.
        QTRY_VERIFY(noSearchRuns());
        QCOMPARE(m_store->endpointsRemembered, 1);
    }

    void duplicateResultsAppearOnce()
    {
        LaunchGate* gate = showGate();
        QTRY_VERIFY(m_discoveries.last() && m_discoveries.last()->isRunning());
        // The copy keeps address, port and fingerprint and differs only in name and "device".
        // Three offers must therefore give two entries: the repeated one is dropped, but a shared
        // address does not merge two devices.
        discovery::AppliancePeer other = officePeer();
        other.name = u"Empfang._mebrix._tcp.local"_s;
        other.attributes[u"device"_s] = u"empfang"_s;
        m_discoveries.last()->offer(officePeer());
        m_discoveries.last()->offer(officePeer());
        m_discoveries.last()->offer(other);
        QTRY_COMPARE(gate->foundPeers().size(), 2);
        // Found devices are checked asynchronously. Ending the search only after those checks lets
        // the next comparison expect the onboarding at once. Neither device is pinned, so no shell
        // opens.
        QTRY_VERIFY(!gate->isConsidering());
        m_discoveries.last()->end();
        QCOMPARE(gate->view(), View::onboarding);
        OnboardingScreen* onboarding = gate->onboarding();
        QCOMPARE(onboarding->foundPeers().size(), 2);
        QCOMPARE(onboarding->step(), OnboardingStep::choose);
        QTRY_COMPARE(onboarding->chooseBody()->cards().size(), 2);
        QCOMPARE(onboarding->leadLabel()->text(), u"Wählen Sie Ihr Gerät aus."_s);
    }

    void rememberedDeviceFoundWhileItIsResumed()
    {
        remember(session(QDateTime::currentDateTimeUtc().addDays(5)));
        // The resume routine's own session read passes; the consider routine's read is held.
        m_store->sessionGate.closed = true;
        // With one pass, read 1 goes through and read 2 stops at the gate. The store has to be set
        // up like this before showGate(), which starts the routines.
        m_store->sessionGate.passFirst = 1;
        LaunchGate* gate = showGate();
        QSignalSpy views(gate, &LaunchGate::viewChanged);
        // Once the second read is counted, the consider routine is known to be waiting, and the
        // offer below arrives in the middle of it.
        QTRY_COMPARE(m_store->sessionReads, 2);
        QVERIFY(gate->isConsidering());
        QTRY_VERIFY(m_discoveries.last() && m_discoveries.last()->isRunning());

        discovery::AppliancePeer found = pairing::toPeer(officeEndpoint());
        m_discoveries.last()->offer(found);
        QCOMPARE(gate->foundPeers().size(), 1);
        m_store->sessionGate.open();

        QTRY_COMPARE(gate->view(), View::shell);
        // Leaves time for a second, unwanted view change to arrive before the signals are counted.
        QTest::qWait(50);
        QCOMPARE(views.count(), 1);
        // The second offer was not checked: the only further session read is the one of building
        // the connection, and one connection was built.
        QCOMPARE(m_store->sessionReads, 3);
        QCOMPARE(m_store->endpointsRemembered, 1);
    }

    void discoveredPairedDeviceOpensTheSignedInScreen()
    {
        // Pin and session are stored but no endpoint, so there is no address to resume and the
        // device can only be recognised through the search.
        run(m_store->pin(officePin()));
        run(m_store->saveSession(session(QDateTime::currentDateTimeUtc().addDays(1))));
        LaunchGate* gate = showGate();
        QTRY_VERIFY(m_discoveries.last() && m_discoveries.last()->isRunning());
        m_discoveries.last()->offer(officePeer());
        QTRY_COMPARE(gate->view(), View::shell);
        QCOMPARE(gate->connectedAppliance()->name(), u"Büro"_s);
        QCOMPARE(gate->connectedAppliance()->connection.host, u"192.0.2.7"_s);
        QVERIFY(!m_discoveries.last()->isRunning());
        // Connecting remembered the endpoint for the next start.
        const std::optional<trust::KnownEndpoint> endpoint = run(m_store->lastEndpoint());
        QVERIFY(endpoint);
        QCOMPARE(endpoint->identity, u"buero"_s);
    }

    void searchFailureEndsTheSplash()
    {
        LaunchGate* gate = showGate();
        QTRY_VERIFY(m_discoveries.last() && m_discoveries.last()->isRunning());
        // A failed search leads to the same place as one that ends empty, again without waiting.
        m_discoveries.last()->fail(std::make_exception_ptr(std::runtime_error("no multicast")));
        QCOMPARE(gate->view(), View::onboarding);
    }

    void signingOutReturnsToAFreshGate()
    {
        remember(session(std::nullopt));
        LaunchGate* gate = showGate();
        QTRY_COMPARE(gate->view(), View::shell);
        // The settings area is used next, so the shell has to be complete; the long limit allows
        // for a device that does not answer.
        QTRY_VERIFY_WITH_TIMEOUT(gate->shell()->isBuilt(), 15000);
        gate->shell()->_go(screens::ShellArea::settings);
        controls::AppButton* signOut = gate->shell()->settingsScreen()->deviceCard()->signOutButton();
        QTRY_VERIFY(signOut->isVisible());
        QTest::mouseClick(signOut, Qt::LeftButton);
        // "Abmelden?" is confirmed.
        controls::ConfirmDialog* question = nullptr;
        // The assignment sits inside the macro on purpose: it is evaluated again until the dialog
        // is on top, and then leaves the pointer set.
        QTRY_VERIFY((question = qobject_cast<controls::ConfirmDialog*>(controls::ModalSheet::topSheet(gate->window()))));
        question->confirmButton()->click();

        QTRY_VERIFY(m_stack->top() != gate);
        auto* fresh = qobject_cast<LaunchGate*>(m_stack->top());
        QVERIFY(fresh);
        // From here the old pointer may dangle, so the check goes through m_gate, which clears
        // itself.
        QTRY_VERIFY(!m_gate);
        // The fresh gate replaced the old one instead of being stacked on it.
        QCOMPARE(m_stack->depth(), 1);
        // The session is gone, the device stays trusted: the new gate goes to its sign-in.
        QCOMPARE(run(m_store->sessionFor(u"buero"_s)), std::nullopt);
        QVERIFY(run(m_store->pinFor(u"buero"_s)));
        QTRY_COMPARE(fresh->view(), View::onboarding);
        QTRY_COMPARE(fresh->onboarding()->step(), OnboardingStep::login);
    }

    void gateClosedWhileItWaits()
    {
        remember(session(std::nullopt));
        m_store->sessionGate.closed = true;
        showGate();
        // Makes sure the routine is suspended in its session read before the gate is destroyed.
        QTRY_COMPARE(m_store->sessionReads, 1);
        m_stack.reset();
        QVERIFY(!m_gate);
        // The waiting routine resumes into a gate that is gone and changes nothing.
        m_store->sessionGate.open();
        QTest::qWait(20);
        // The same stored data brings this count to 1 when the gate lives on, so zero shows that
        // the routine stopped before connecting.
        QCOMPARE(m_store->endpointsRemembered, 0);
    }
};

QTEST_MAIN(TestLaunchGate)
#include "test_launch_gate.moc"
