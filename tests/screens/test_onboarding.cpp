// The onboarding against the real appliance emulator over real TLS: the manual path by keyboard
// alone, the refusals (wrong fingerprint, changed certificate) and sign-in failures. The trust
// store is the real one over memory (the OS keyring is exercised in tests/e2e); the network
// search is a hand-driven fake, because multicast cannot run in the root network namespace.
#include "screens/fake_discovery.h"
#include "support/coro_test.h"
#include "support/emulator.h"

#include "l10n/active_language.h"
#include "pairing/pairing_service.h"
#include "screens/onboarding/choose_body.h"
#include "screens/common/error_card.h"
#include "screens/onboarding/login_body.h"
#include "screens/onboarding/manual_body.h"
#include "screens/onboarding/onboarding_screen.h"
#include "screens/onboarding/peer_card.h"
#include "screens/onboarding/searching_body.h"
#include "screens/onboarding/step_switcher.h"
#include "settings/key_value_store.h"
#include "theme/system_appearance.h"
#include "trust/secure_trust_store.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace mebrix;
using namespace mebrix::screens;
using mebrix::testing::Emulator;
using mebrix::testing::FakeDiscoveries;
using mebrix::testing::run;
using namespace Qt::StringLiterals;

// Lets the tests take the signal's argument back out of the QVariant in which QSignalSpy records
// it. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(mebrix::screens::ConnectedAppliance)

namespace {

// Turns "ABCD" into "ab:cd", so 64 digits become 32 pairs and 95 characters. Grouping and lower
// case together give a spelling that differs from the stored one, which the manual entry has to
// accept as the same fingerprint.
QString withColons(const QString& fingerprint)
{
    QStringList pairs;
    for (int i = 0; i < fingerprint.size(); i += 2)
        pairs.append(fingerprint.mid(i, 2).toLower());
    return pairs.join(u':');
}

// A widget without an accessible interface gives an empty string, so the comparison fails with a
// readable message instead of a crash.
QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// Types into whatever has the focus, as a user at the keyboard would.
void typeText(const QString& text)
{
    // The target is whatever has the focus at this moment, so callers first wait for the expected
    // widget or move there with Tab.
    QTest::keyClicks(QApplication::focusWidget(), text);
}

// Looks the focus up again on each call, so after a Tab the next key goes to the newly focused
// widget.
void press(Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget(), key);
}

// An entry without a "path" reads as an empty string and is not counted.
int countRequests(const QJsonArray& requests, const QString& path)
{
    return int(std::count_if(requests.begin(), requests.end(),
        [&path](const QJsonValue& r) { return r.toObject().value(u"path"_s).toString() == path; }));
}

} // namespace

// One emulator serves all tests, while the trust store and the window are made anew. open()
// decides the starting step by its arguments: nothing given starts the search, found devices start
// the choice, and a device to resume goes through verification to the sign-in. The tests then act
// as a user would and check three sides: the screen, the store and what the emulator recorded.
class TestOnboarding : public QObject {
    Q_OBJECT

    std::unique_ptr<Emulator> m_emulator;
    // Held by the test and not by the screen, so pins survive when a test closes the window and
    // opens a second one.
    std::shared_ptr<trust::SecureTrustStore> m_store;
    FakeDiscoveries m_discoveries;
    std::unique_ptr<QWidget> m_window;
    // The window owns the screen; this pointer becomes null when the window is reset.
    QPointer<OnboardingScreen> m_screen;

    // Each call builds a new service over the same store, so a pin set directly by a test is seen
    // by the screen opened later.
    pairing::PairingService pairingService() const { return pairing::PairingService(m_store); }

    OnboardingScreen* open(QList<discovery::AppliancePeer> found = {},
        std::optional<discovery::AppliancePeer> resume = std::nullopt)
    {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        // Created without a parent; adding it to the layout hands it to the window, which deletes
        // it.
        m_screen = new OnboardingScreen(pairingService(), found, resume, m_discoveries.factory());
        layout->addWidget(m_screen);
        m_window->resize(900, 900);
        m_window->show();
        // The keyboard helpers depend on QApplication::focusWidget(), which needs an active
        // window.
        QApplication::setActiveWindow(m_window.get());
        // The offscreen platform may never report the window active; focus checks below say more.
        if (!QTest::qWaitForWindowActive(m_window.get()))
            qWarning("window did not become active");
        return m_screen;
    }

    // Keyboard only: from the search to the filled-in manual entry.
    void enterManually(const QString& address, const QString& fingerprint)
    {
        // Waits for the focus because the key press goes to the focused widget; sent too early it
        // would miss the button. A failed check returns only from this helper: the test is marked
        // as failed, but its remaining lines still run.
        QTRY_COMPARE(
            QApplication::focusWidget(), static_cast<QWidget*>(m_screen->searchingBody()->manualButton()));
        press(Qt::Key_Space);
        QTRY_COMPARE(m_screen->step(), OnboardingStep::manual);
        QTRY_COMPARE(
            QApplication::focusWidget(), static_cast<QWidget*>(m_screen->manualBody()->addressField()));
        typeText(address);
        press(Qt::Key_Tab);
        // Stops with the focus in the fingerprint field and submits nothing. The caller chooses
        // between Return here, Tab to the optional certificate name, or Escape.
        typeText(fingerprint);
    }

    // The advertised fingerprint is a parameter, so a test can announce a different one from the
    // certificate the emulator presents. Address and port are the emulator's real ones.
    discovery::AppliancePeer emulatorPeer(const QString& advertised) const
    {
        discovery::AppliancePeer peer;
        peer.name = u"mebrix-demo._mebrix._tcp.local"_s;
        peer.host = u"mebrix-demo.local"_s;
        peer.port = m_emulator->port();
        peer.addresses = { u"127.0.0.1"_s };
        peer.attributes
            = { { u"device"_s, u"mebrix-demo"_s }, { u"name"_s, u"mebrix-demo"_s }, { u"fp"_s, advertised } };
        return peer;
    }

private Q_SLOTS:
    void initTestCase()
    {
        theme::SystemAppearance::instance().setReducedMotion(true);
        // The expected texts are German literals, so the language is fixed before the first screen
        // is built.
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
        m_emulator = std::make_unique<Emulator>();
        // A failure here keeps QtTest from running any of the test functions, which could do
        // nothing without the emulator.
        QVERIFY2(m_emulator->start(), qPrintable(m_emulator->error()));
    }

    void init()
    {
        // Several tests expect zero requests without clearing the records themselves, so they
        // count on this reset.
        m_emulator->reset();
        m_store
            = std::make_shared<trust::SecureTrustStore>(std::make_shared<settings::InMemoryKeyValueStore>());
        // Must be empty at the start: one test expects that no search is made at all, another that
        // exactly one is.
        m_discoveries.made.clear();
    }

    void cleanup()
    {
        // The window goes before the store is replaced in the next init(), and the turn of the
        // event loop lets pending deletions finish.
        m_window.reset();
        QTest::qWait(0);
    }

    void cleanupTestCase() { m_emulator.reset(); }

    void keyboardOnlyManualPathSignsIn()
    {
        OnboardingScreen* screen = open();
        // Set up before anything is typed, so that no emission can be missed.
        QSignalSpy signedIn(screen, &OnboardingScreen::signedIn);
        QCOMPARE(screen->step(), OnboardingStep::searching);

        // Every field is reachable by the name of its label.
        ManualBody* manual = screen->manualBody();
        QCOMPARE(accessibleName(manual->addressField()), u"Adresse und Port"_s);
        QCOMPARE(accessibleName(manual->fingerprintField()), u"Fingerabdruck des Geräts"_s);
        QCOMPARE(
            accessibleName(manual->certificateNameField()), u"Gerätename für das Zertifikat (optional)"_s);
        QCOMPARE(accessibleName(screen->loginBody()->usernameField()), u"Nutzername"_s);
        QCOMPARE(accessibleName(screen->loginBody()->passwordField()), u"Passwort"_s);

        // The fingerprint is typed in lower case with colons, while the stored pin is compared
        // below with the emulator's own spelling; the entry has to be normalised on the way.
        enterManually(u"127.0.0.1:%1"_s.arg(m_emulator->port()), withColons(m_emulator->fingerprint()));
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(manual->certificateNameField()));
        // Return in the last field submits the form. The certificate name is left empty, which
        // covers its being optional.
        press(Qt::Key_Return);

        QTRY_COMPARE(screen->step(), OnboardingStep::login);
        // This device was pinned by this very entry, so the note speaks of it as newly stored; a
        // device known before gets the other text.
        QVERIFY(screen->justPinned());
        QCOMPARE(screen->loginBody()->badge()->label(), u"Sicher verbunden"_s);
        QCOMPARE(screen->loginBody()->trustNote()->text(),
            u"Das Gerät wurde als vertrauenswürdig gespeichert. Beim nächsten Start verbindet sich die App von selbst."_s);
        const QList<trust::PinnedAppliance> pins = run(m_store->allPins());
        QCOMPARE(pins.size(), 1);
        QCOMPARE(pins.first().fingerprint, m_emulator->fingerprint());

        QTRY_COMPARE(
            QApplication::focusWidget(), static_cast<QWidget*>(screen->loginBody()->usernameField()));
        typeText(u"anna.schmidt"_s);
        press(Qt::Key_Return); // on to the password
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(screen->loginBody()->passwordField()));
        typeText(m_emulator->passwordOf(u"anna.schmidt"_s));
        press(Qt::Key_Return);

        // The sign-in is a round trip to the emulator, hence the wait. Exactly one emission is
        // expected.
        QTRY_COMPARE(signedIn.count(), 1);
        const auto appliance = signedIn.first().first().value<ConnectedAppliance>();
        QCOMPARE(appliance.username, u"anna.schmidt"_s);
        QCOMPARE(appliance.connection.fingerprint, m_emulator->fingerprint());
        QCOMPARE(appliance.connection.port, m_emulator->port());
        QVERIFY(!appliance.connection.token.isEmpty());
        // The password must not stay in the field after a successful sign-in.
        QVERIFY(screen->loginBody()->password().isEmpty());
        // The manual path lets the app determine the device's identity, so the test takes it from
        // the stored pin.
        const std::optional<trust::DeviceSession> stored = run(m_store->sessionFor(pins.first().identity));
        QVERIFY(stored);
        QCOMPARE(stored->token, appliance.connection.token);
        QVERIFY(run(m_store->lastEndpoint()));
    }

    void wrongFingerprintStoresNothing()
    {
        OnboardingScreen* screen = open();
        const QString address = u"127.0.0.1:%1"_s.arg(m_emulator->port());
        // 64 valid hex digits, so the entry passes the format check and the refusal has to come
        // from comparing it with the certificate.
        const QString typed = QString(u"0f"_s).repeated(32);
        enterManually(address, typed);
        press(Qt::Key_Return);

        // The lines below do not wait, so this relies on the screen already being busy when
        // press() returns.
        QTRY_VERIFY(!screen->isBusy());
        QCOMPARE(screen->step(), OnboardingStep::manual);
        QVERIFY(screen->errorCard()->isVisible());
        QVERIFY(screen->errorCard()->title().startsWith(u"Das Gerät an dieser Adresse ist nicht das"_s));
        QCOMPARE(screen->errorCard()->hint(),
            u"Bitte prüfen Sie die Angaben Ihrer IT. Es wurde nichts gespeichert."_s);
        // The fields keep what was typed; nothing is stored and nothing was asked of the device.
        QCOMPARE(screen->manualBody()->address(), address);
        QCOMPARE(screen->manualBody()->fingerprint(), typed);
        QVERIFY(run(m_store->allPins()).isEmpty());
        QCOMPARE(run(m_store->lastEndpoint()), std::nullopt);
        // Counts requests, not connections: the certificate can be read from a connection over
        // which nothing is asked.
        QCOMPARE(m_emulator->requests().size(), 0);
    }

    // The column names have to match those in QFETCH. Each row expects one message: with both
    // fields empty the general one appears, with only the address missing the specific one.
    // "AB:CD" holds 4 of the 64 digits, next to a valid address, so only the fingerprint is at
    // fault.
    void fieldProblemsShowUnderTheFields_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("fingerprint");
        QTest::addColumn<QString>("message");
        const QString fp = QString(u"A1"_s).repeated(32);
        QTest::newRow("empty") << QString() << QString() << u"Bitte geben Sie die Verbindungsdaten ein."_s;
        QTest::newRow("no address") << QString() << fp << u"Es fehlt die Adresse des Geräts."_s;
        QTest::newRow("no port")
            << u"192.168.1.50"_s << fp
            << u"Die Adresse ist unvollständig. Sie braucht Adresse und Port, zum Beispiel 192.168.1.50:8443."_s;
        QTest::newRow("short fingerprint")
            << u"box:443"_s << u"AB:CD"_s
            << u"Der Fingerabdruck ist unvollständig. Er besteht aus 64 Zeichen, den "
               u"Ziffern 0 bis 9 und den Buchstaben A bis F."_s;
    }

    void fieldProblemsShowUnderTheFields()
    {
        QFETCH(QString, address);
        QFETCH(QString, fingerprint);
        QFETCH(QString, message);
        OnboardingScreen* screen = open();
        enterManually(address, fingerprint);
        press(Qt::Key_Return);
        // Compared without waiting, because the fields are checked before any asynchronous work
        // begins.
        QCOMPARE(screen->step(), OnboardingStep::manual);
        QVERIFY(!screen->isBusy());
        QVERIFY(screen->manualBody()->inputErrorLabel()->isVisible());
        QCOMPARE(screen->manualBody()->inputErrorLabel()->text(), message);
        // Input problems belong under the fields; the card is for refusals and failures that come
        // from the connection.
        QVERIFY(!screen->errorCard()->isVisible());
        // Stricter than counting requests: with incomplete input not even a connection may be
        // opened.
        QCOMPARE(m_emulator->connections().size(), 0);

        // The message follows the language.
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::english);
        QVERIFY(screen->manualBody()->inputErrorLabel()->text() != message);
        // The language is shared by the whole process, so it has to be German again for the tests
        // that follow.
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
        QCOMPARE(screen->manualBody()->inputErrorLabel()->text(), message);
    }

    void changedCertificateIsNeverPinnedAndGetsNoPassword()
    {
        // Paired with the original certificate, then the device presents another one.
        OnboardingScreen* screen = open();
        enterManually(u"127.0.0.1:%1"_s.arg(m_emulator->port()), m_emulator->fingerprint());
        press(Qt::Key_Return);
        QTRY_COMPARE(screen->step(), OnboardingStep::login);
        const QList<trust::PinnedAppliance> before = run(m_store->allPins());
        QCOMPARE(before.size(), 1);
        // Closes the first screen but keeps m_store, so the second attempt meets the existing pin.
        m_window.reset();

        const QString replaced = m_emulator->newCertificate();
        QVERIFY(replaced != m_emulator->fingerprint());
        // Drops what the first pairing left behind, so that the final count covers only the second
        // attempt.
        m_emulator->clearRecords();

        // Typed with the new fingerprint: it matches what the device presents, but not the pin.
        screen = open();
        enterManually(u"127.0.0.1:%1"_s.arg(m_emulator->port()), replaced);
        press(Qt::Key_Return);
        QTRY_VERIFY(!screen->isBusy());
        QCOMPARE(screen->step(), OnboardingStep::manual);
        QVERIFY(screen->errorCard()->title().startsWith(
            u"Das Gerät weist sich anders aus als bei der Einrichtung."_s));
        // The whole list is compared, so neither a changed pin nor an additional one would pass.
        QCOMPARE(run(m_store->allPins()), before);
        QCOMPARE(m_emulator->requests().size(), 0);
    }

    void discoveredDeviceWithChangedCertificate_data()
    {
        QTest::addColumn<bool>("pinnedBefore");
        QTest::newRow("pinned, then a new certificate") << true;
        QTest::newRow("advertises another certificate than it presents") << false;
    }

    // In both rows the device advertises the original fingerprint and presents a new certificate.
    // With a pin, the stored value contradicts the certificate as well; without one, the
    // advertised value alone has to be enough for the refusal.
    void discoveredDeviceWithChangedCertificate()
    {
        QFETCH(bool, pinnedBefore);
        const QString original = m_emulator->fingerprint();
        if (pinnedBefore) {
            // Pins through the service directly, which spares the test a run through the manual
            // entry.
            run(pairingService().pinFingerprint(emulatorPeer(original), original));
            m_emulator->newCertificate();
        } else {
            m_emulator->newCertificate(); // the peer still advertises the original one
        }
        // One pin in the first row and an empty list in the second; either must be unchanged at
        // the end.
        const QList<trust::PinnedAppliance> before = run(m_store->allPins());
        m_emulator->clearRecords();

        OnboardingScreen* screen = open({ emulatorPeer(original) });
        QCOMPARE(screen->step(), OnboardingStep::choose);
        QTRY_COMPARE(screen->chooseBody()->cards().size(), 1);
        PeerCard* card = screen->chooseBody()->cards().first();
        QCOMPARE(card->accessibleName(), u"mebrix-demo"_s);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(card->connectButton()));
        press(Qt::Key_Space);

        QTRY_VERIFY(!screen->isBusy());
        // A refused device leaves the user at the choice and not at the sign-in, so there is no
        // place to enter a password.
        QCOMPARE(screen->step(), OnboardingStep::choose);
        QVERIFY(screen->errorCard()->isVisible());
        QVERIFY(screen->errorCard()->title().startsWith(u"Das Gerät weist sich anders aus"_s));
        QCOMPARE(screen->errorCard()->hint(),
            u"Bitte die IT-Betreuung fragen, bevor Sie die Verbindung neu einrichten. Es wurden keine Daten übertragen."_s);
        // Stored pins unchanged, no password (no request at all) went to the device.
        QCOMPARE(run(m_store->allPins()), before);
        QCOMPARE(countRequests(m_emulator->requests(), u"/api/v1/auth/login"_s), 0);
        QCOMPARE(m_emulator->requests().size(), 0);
    }

    void resumedDeviceGoesStraightToSignIn()
    {
        const QString fingerprint = m_emulator->fingerprint();
        // The device is resumed only after it was paired, so the pin is stored before the screen
        // opens.
        run(pairingService().pinFingerprint(emulatorPeer(fingerprint), fingerprint));
        OnboardingScreen* screen = open({}, emulatorPeer(fingerprint));
        QCOMPARE(screen->step(), OnboardingStep::verifying);
        QTRY_COMPARE(screen->step(), OnboardingStep::login);
        QVERIFY(!screen->justPinned());
        QCOMPARE(
            screen->loginBody()->trustNote()->text(), u"Das Gerät ist bekannt und hat sich ausgewiesen."_s);
        // With a device to resume, the search is never created, not merely stopped.
        QVERIFY(m_discoveries.made.isEmpty());
    }

    void signInFailures()
    {
        const QString fingerprint = m_emulator->fingerprint();
        run(pairingService().pinFingerprint(emulatorPeer(fingerprint), fingerprint));
        OnboardingScreen* screen = open({}, emulatorPeer(fingerprint));
        QSignalSpy signedIn(screen, &OnboardingScreen::signedIn);
        QTRY_COMPARE(screen->step(), OnboardingStep::login);
        QTRY_COMPARE(
            QApplication::focusWidget(), static_cast<QWidget*>(screen->loginBody()->usernameField()));

        // An empty password does nothing at all.
        typeText(u"  anna.schmidt "_s);
        QTest::mouseClick(screen->loginBody()->signInButton(), Qt::LeftButton);
        // A fixed wait, because the expected result is that nothing happens; a retrying check
        // would pass at once and miss a request sent a moment later.
        QTest::qWait(50);
        QVERIFY(!screen->isBusy());
        QCOMPARE(m_emulator->requests().size(), 0);

        // A wrong password keeps the user name and says so in friendly words.
        QTest::keyClicks(screen->loginBody()->passwordField(), u"falsch"_s);
        QTest::keyClick(screen->loginBody()->passwordField(), Qt::Key_Return);
        QTRY_VERIFY(screen->errorCard()->isVisible());
        QVERIFY(!screen->isBusy());
        QCOMPARE(screen->step(), OnboardingStep::login);
        QCOMPARE(screen->errorCard()->title(), u"Nutzername oder Passwort stimmt nicht."_s);
        // The field keeps the spaces exactly as typed; trimming applies only to the name that is
        // sent.
        QCOMPARE(screen->loginBody()->username(), u"  anna.schmidt "_s);
        QCOMPARE(signedIn.count(), 0);
        const QJsonArray requests = m_emulator->requests();
        // The count is one, so the earlier click without a password sent nothing, even late.
        QCOMPARE(countRequests(requests, u"/api/v1/auth/login"_s), 1);
        // The trimmed name went to the device.
        QVERIFY(requests.first().toObject().value(u"body"_s).toString().contains(u"\"anna.schmidt\""_s));
    }

    void escapeBacksOutOfManualEntry()
    {
        OnboardingScreen* screen = open();
        // Leaves the form half filled, with the fingerprint empty and the focus still in its
        // field, so Escape is pressed from inside a text field.
        enterManually(u"box:443"_s, QString());
        press(Qt::Key_Escape);
        QTRY_COMPARE(screen->step(), OnboardingStep::searching);
        QTRY_VERIFY(m_discoveries.last() && m_discoveries.last()->isRunning());
        // The search was started anew (the first one had been stopped on the way to manual entry).
        QCOMPARE(m_discoveries.made.size(), 1);
        // One search object with two starts: the screen restarts the search it has and does not
        // ask the factory for another.
        QCOMPARE(m_discoveries.last()->starts(), 2);
    }
};

QTEST_MAIN(TestOnboarding)
#include "test_onboarding.moc"
