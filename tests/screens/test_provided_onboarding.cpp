// Appliances the IT team provides in a file: the onboarding offers them before any search result,
// connecting checks the listed fingerprint exactly like manual entry (a wrong one stores and sends
// nothing), a found device with the same fingerprint is offered once, and a broken file only leaves
// a note in the discovery log. The file is read the real way (MEBRIX_PROVIDED_APPLIANCES), the
// device is the real appliance emulator over TLS, the trust store the real one over memory; the
// network search is a hand-driven fake, because multicast cannot run in the root network namespace.
#include "screens/fake_discovery.h"
#include "support/coro_test.h"
#include "support/emulator.h"

#include "discovery/discovery_log.h"
#include "l10n/active_language.h"
#include "pairing/pairing_service.h"
#include "pairing/provided_appliances.h"
#include "screens/onboarding/choose_body.h"
#include "screens/common/error_card.h"
#include "screens/onboarding/login_body.h"
#include "screens/onboarding/onboarding_screen.h"
#include "screens/onboarding/peer_card.h"
#include "screens/onboarding/step_switcher.h"
#include "settings/key_value_store.h"
#include "theme/mebrix_theme.h"
#include "theme/system_appearance.h"
#include "trust/secure_trust_store.h"

#include "widgets/apply_theme.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace mebrix;
using namespace mebrix::screens;
using mebrix::testing::Emulator;
using mebrix::testing::FakeDiscoveries;
using mebrix::testing::FakeDiscovery;
using mebrix::testing::run;
using namespace Qt::StringLiterals;

// Lets the sign-in test take a ConnectedAppliance back out of the QVariant in which QSignalSpy
// records a signal argument.
Q_DECLARE_METATYPE(mebrix::screens::ConnectedAppliance)

namespace {

// Cuts the text into groups of two characters and joins them, so AB12CD becomes AB:12:CD. An empty
// text stays empty.
QString withColons(const QString& fingerprint)
{
    QStringList pairs;
    for (int i = 0; i < fingerprint.size(); i += 2)
        pairs.append(fingerprint.mid(i, 2));
    return pairs.join(u':');
}

// Asks the accessibility interface, as a screen reader would, and not the widget's own properties.
// A widget without such an interface gives a null text, which then fails the comparison instead of
// crashing.
QString accessibleText(QWidget* widget, QAccessible::Text kind)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(kind) : QString();
}

// Sends the keys to whatever has the keyboard focus and not to a named field, so the sign-in test
// also shows that the focus moved by itself. Some widget must hold the focus when this is called.
void typeText(const QString& text)
{
    QTest::keyClicks(QApplication::focusWidget(), text);
}

void press(Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget(), key);
}

} // namespace

// Every test gets its own store, log, folder and window. The emulator is started once and only
// reset in between, because init() rebuilds the rest but not the device.
class TestProvidedOnboarding : public QObject {
    Q_OBJECT

    std::unique_ptr<Emulator> m_emulator;
    // Shared with the PairingService inside the screen, so a test reads the very pins that the
    // screen has written.
    std::shared_ptr<trust::SecureTrustStore> m_store;
    // Kept besides the installed instance because logLines() has to flush it before it reads the
    // file.
    std::shared_ptr<discovery::DiscoveryLog> m_log;
    // Holds both appliances.json and the log folder. Replacing it in init() deletes the previous
    // test's folder with its content.
    std::unique_ptr<QTemporaryDir> m_dir;
    FakeDiscoveries m_discoveries;
    std::unique_ptr<QWidget> m_window;
    // The window owns the screen. The QPointer turns null once cleanup() has destroyed the window,
    // so no dangling pointer is left for the next test.
    QPointer<OnboardingScreen> m_screen;

    // The provided-appliances file the screen reads.
    void provide(const QByteArray& content)
    {
        // The tests call this before open(), so that the file and the variable are in place when
        // the screen is built.
        const QString path = m_dir->filePath(u"appliances.json"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        // The variable belongs to the whole process, so cleanup() has to unset it. Otherwise the
        // next test would start with a path into a deleted folder.
        qputenv(pairing::ProvidedAppliances::environmentVariable, path.toUtf8());
    }

    // Lists the emulator's real address and port but leaves the fingerprint to the caller, so the
    // same entry can be right or wrong in that one point. The fingerprint is written with colons,
    // while the emulator reports it without.
    void provideEmulator(const QString& fingerprint)
    {
        provide(u"{\"v\": 1, \"appliances\": [{\"name\": \"Mebrix Demo\", \"address\": \"127.0.0.1\", "
                "\"port\": %1, \"fingerprint\": \"%2\"}]}"_s.arg(m_emulator->port())
                    .arg(withColons(fingerprint))
                    .toUtf8());
    }

    // Builds the screen in a shown and activated window and returns it. The pointer stays valid
    // until cleanup() destroys the window.
    OnboardingScreen* open()
    {
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        // The factory hands the screen a FakeDiscovery in place of the network search; the test
        // then reaches it through m_discoveries.last().
        m_screen = new OnboardingScreen(
            pairing::PairingService(m_store), {}, std::nullopt, m_discoveries.factory());
        // Adding the screen to the layout makes it a child of the window, which deletes it later.
        layout->addWidget(m_screen);
        m_window->resize(900, 900);
        m_window->show();
        // Key presses go to QApplication::focusWidget(), which is set only while a window of the
        // application is active. A failure gives just a warning, since the tests that click with
        // the mouse need no focus.
        QApplication::setActiveWindow(m_window.get());
        if (!QTest::qWaitForWindowActive(m_window.get()))
            qWarning("window did not become active");
        return m_screen;
    }

    // Pictures for people to look at, beside the test binary: German and English, light and dark.
    void saveShots(const QString& name)
    {
        widgets::registerBundledFonts();
        const QString dir = QDir(QString::fromLatin1(QT_TESTCASE_BUILDDIR)).filePath(u"screenshots"_s);
        QDir().mkpath(dir);
        // Two languages times two looks give four pictures, for example
        // provided-card-de-light.png.
        for (const auto& [language, tag] : { std::pair { settings::AppLanguage::german, u"de"_s },
                 std::pair { settings::AppLanguage::english, u"en"_s } }) {
            l10n::ActiveLanguage::instance().setSetting(language);
            for (const bool dark : { false, true }) {
                theme::MebrixTheme look;
                look.dark = dark;
                look.colors = dark ? theme::MebrixColors::dark() : theme::MebrixColors::light();
                widgets::applyApplicationTheme(look);
                // Runs the event loop briefly so that the new texts and colours are laid out and
                // painted before the window is grabbed.
                QTest::qWait(30);
                const QString file = u"%1/%2-%3-%4.png"_s.arg(dir, name, tag, dark ? u"dark"_s : u"light"_s);
                QVERIFY2(m_window->grab().save(file), qPrintable(file));
            }
        }
        // Language and theme hold for the whole application. The checks that follow compare German
        // texts, so both must be put back.
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
        widgets::applyApplicationTheme(theme::MebrixTheme {});
    }

    // Returns the log entries without their first column. A log file that cannot be opened gives
    // an empty list, just like a log without entries.
    QStringList logLines()
    {
        // Entries still waiting in the log would otherwise be absent from the file.
        m_log->flush();
        QFile file(m_dir->filePath(u"log/discovery.log"_s));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        // Cuts at the first double space and keeps the rest, including later double spaces: "a  b
        // c" gives "b  c". The empty piece behind the last line break is skipped.
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                lines.append(QString::fromUtf8(line).section(u"  "_s, 1));
        return lines;
    }

    // Describes a search result that leads to the emulator whatever its label says. Two such peers
    // share address and port and differ only in name and advertised fingerprint, so those alone
    // decide how the screen treats them.
    discovery::AppliancePeer foundPeer(const QString& label, const QString& advertised) const
    {
        discovery::AppliancePeer peer;
        peer.name = label + u"._mebrix._tcp.local"_s;
        peer.host = label + u".local"_s;
        peer.port = m_emulator->port();
        peer.addresses = { u"127.0.0.1"_s };
        peer.attributes = { { u"device"_s, label }, { u"name"_s, label }, { u"fp"_s, advertised } };
        return peer;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // These singletons last for the whole run, so they are set once, before the first screen
        // is built. The expected texts are German.
        theme::SystemAppearance::instance().setReducedMotion(true);
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
        m_emulator = std::make_unique<Emulator>();
        QVERIFY2(m_emulator->start(), qPrintable(m_emulator->error()));
    }

    // Gives each test an empty trust store and an empty log, so neither pins nor log lines of an
    // earlier test can satisfy a check.
    void init()
    {
        m_emulator->reset();
        m_store
            = std::make_shared<trust::SecureTrustStore>(std::make_shared<settings::InMemoryKeyValueStore>());
        m_dir = std::make_unique<QTemporaryDir>();
        const QString folder = m_dir->filePath(u"log"_s);
        m_log = std::make_shared<discovery::DiscoveryLog>([folder] { return folder; });
        // The log is reached through a process-wide instance, so it must be in place before open()
        // builds a screen that may write to it.
        discovery::DiscoveryLog::setInstance(m_log);
        // Forgets the searches of earlier screens, so that last() cannot return one of them.
        m_discoveries.made.clear();
    }

    // The order matters: the window goes first and its pending events and deferred deletions run
    // while the log is still installed. Only then are the log and the variable taken away.
    void cleanup()
    {
        m_window.reset();
        QTest::qWait(0);
        discovery::DiscoveryLog::setInstance(nullptr);
        m_log.reset();
        qunsetenv(pairing::ProvidedAppliances::environmentVariable);
    }

    void cleanupTestCase() { m_emulator.reset(); }

    // Follows the whole good path: card, pin, sign-in. The later steps rely on the state left by
    // the earlier ones, so their order cannot be changed.
    void providedApplianceIsOfferedAtOnceAndSignsIn()
    {
        provideEmulator(m_emulator->fingerprint());
        OnboardingScreen* screen = open();
        QSignalSpy signedIn(screen, &OnboardingScreen::signedIn);

        // Offered before the search has found anything, marked as the IT team's.
        QCOMPARE(screen->step(), OnboardingStep::choose);
        QCOMPARE(screen->leadLabel()->text(), u"Wählen Sie Ihr Gerät aus."_s);
        // The step is already set, but the visible page may follow a little later, so this check
        // waits.
        QTRY_COMPARE(screen->switcher()->currentPage(), static_cast<QWidget*>(screen->chooseBody()));
        QCOMPARE(screen->chooseBody()->cards().size(), 1);
        PeerCard* card = screen->chooseBody()->cards().first();
        QVERIFY(card->isProvided());
        QCOMPARE(card->noteLabel()->text(), u"Von Ihrer IT eingerichtet"_s);
        QCOMPARE(accessibleText(card, QAccessible::Name), u"Mebrix Demo"_s);
        QCOMPARE(accessibleText(card, QAccessible::Description), u"Von Ihrer IT eingerichtet"_s);
        QCOMPARE(accessibleText(card->connectButton(), QAccessible::Name), u"Verbinden"_s);
        // The search is still running here, which shows that the card did not come from its
        // result.
        QVERIFY(m_discoveries.last() && m_discoveries.last()->isRunning());
        // The same card object is read again after the switch, so it has to change its text in
        // place and not only when it is created.
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::english);
        QCOMPARE(card->noteLabel()->text(), u"Provided by your IT team"_s);
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
        saveShots(u"provided-card"_s);

        // The search ending empty changes nothing.
        m_discoveries.last()->end();
        QCOMPARE(screen->step(), OnboardingStep::choose);
        QCOMPARE(screen->chooseBody()->cards().size(), 1);

        // One key press on the focused "Connect": pinned, on to sign-in.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(card->connectButton()));
        press(Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(screen->step(), OnboardingStep::login, 15000);
        QVERIFY(!screen->errorCard()->isVisible());
        QVERIFY(screen->justPinned());
        const QList<trust::PinnedAppliance> pins = run(m_store->allPins());
        QCOMPARE(pins.size(), 1);
        // The file listed the fingerprint with colons, yet the pin holds the plain form the
        // emulator reports.
        QCOMPARE(pins.first().fingerprint, m_emulator->fingerprint());
        QCOMPARE(pins.first().name, u"Mebrix Demo"_s);

        QTRY_COMPARE(
            QApplication::focusWidget(), static_cast<QWidget*>(screen->loginBody()->usernameField()));
        // Return in the name field must move the focus on to the password, because the second text
        // is typed into whatever is focused by then. The second Return submits.
        typeText(u"anna.schmidt"_s);
        press(Qt::Key_Return);
        typeText(m_emulator->passwordOf(u"anna.schmidt"_s));
        press(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(signedIn.count(), 1, 15000);
        // The first first() picks the first emission, the second its first argument.
        const auto appliance = signedIn.first().first().value<ConnectedAppliance>();
        QCOMPARE(appliance.username, u"anna.schmidt"_s);
        QCOMPARE(appliance.connection.fingerprint, m_emulator->fingerprint());
        QCOMPARE(appliance.connection.host, u"127.0.0.1"_s);
    }

    void wrongProvidedFingerprintStoresAndSendsNothing()
    {
        QString wrong = m_emulator->fingerprint();
        // Changes the first four characters and keeps the length. A fingerprint that already
        // begins with 0000 gets 1111 instead, so the result differs from the real one in either
        // case.
        wrong.replace(0, 4, wrong.startsWith(u"0000"_s) ? u"1111"_s : u"0000"_s);
        provideEmulator(wrong);
        OnboardingScreen* screen = open();
        // Cleared after the screen is open, so the request count below covers just the attempt to
        // connect.
        m_emulator->clearRecords();

        QCOMPARE(screen->chooseBody()->cards().size(), 1);
        QTest::mouseClick(screen->chooseBody()->cards().first()->connectButton(), Qt::LeftButton);
        // Waits for both conditions together, so the checks below run after the attempt has ended
        // and not halfway through it.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isBusy() && screen->errorCard()->isVisible(), 15000);
        QCOMPARE(screen->step(), OnboardingStep::choose);
        QCOMPARE(screen->errorCard()->title(),
            u"Das Gerät an dieser Adresse ist nicht das, das Ihre IT eingerichtet hat. Die Verbindung wurde "
            u"abgebrochen."_s);
        QCOMPARE(screen->errorCard()->hint(),
            u"Bitte wenden Sie sich an Ihre IT. Es wurde nichts gespeichert und nichts übertragen."_s);
        QVERIFY(run(m_store->allPins()).isEmpty());
        // Checked besides the pins, because the last endpoint is stored as a value of its own.
        QVERIFY(!run(m_store->lastEndpoint()));
        QCOMPARE(m_emulator->requests().size(), 0);
        // Still offered, to try again once the IT team has fixed the file.
        QCOMPARE(screen->chooseBody()->cards().size(), 1);
    }

    void foundDeviceWithTheProvidedFingerprintIsOfferedOnce()
    {
        provideEmulator(m_emulator->fingerprint());
        OnboardingScreen* screen = open();
        FakeDiscovery* search = m_discoveries.last();
        QVERIFY(search);
        // The same fingerprint in lower case and with colons: the match must depend neither on
        // case nor on separators.
        search->offer(foundPeer(u"mebrix-demo"_s, withColons(m_emulator->fingerprint()).toLower()));
        // Thirty-two times AB gives 64 hex digits, a fingerprint that belongs to no provided
        // entry.
        search->offer(foundPeer(u"mebrix-keller"_s, u"AB"_s.repeated(32)));
        search->end();
        // Both results stay in the found list. The double is left out only when the cards are
        // made, where the provided entry comes first and keeps its own name.
        QCOMPARE(screen->foundPeers().size(), 2);
        const QList<PeerCard*> cards = screen->chooseBody()->cards();
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards[0]->peer().displayName(), u"Mebrix Demo"_s);
        QVERIFY(cards[0]->isProvided());
        QCOMPARE(cards[1]->peer().displayName(), u"mebrix-keller"_s);
        QVERIFY(!cards[1]->isProvided());
        QCOMPARE(cards[1]->noteLabel()->text(), u"Mebrix-Gerät in Ihrem Netzwerk"_s);

        // "Search again" forgets what was found, never what the IT team provides.
        QTest::mouseClick(screen->chooseBody()->searchAgainButton(), Qt::LeftButton);
        // The same search object is started a second time; the screen does not ask the factory for
        // a new one.
        QTRY_VERIFY(search->starts() == 2 && search->isRunning());
        QCOMPARE(screen->step(), OnboardingStep::choose);
        QCOMPARE(screen->chooseBody()->cards().size(), 1);
        QVERIFY(screen->chooseBody()->cards().first()->isProvided());
    }

    void malformedFileLeavesTheOnboardingWorking()
    {
        // The text breaks off in the middle of an entry, so the file is not even valid JSON.
        provide("{\"v\": 1, \"appliances\": [{\"address\": ");
        OnboardingScreen* screen = open();
        QVERIFY(screen->providedAppliances().isEmpty());
        // With nothing provided there is no card to show yet, so the screen begins with the search
        // and not with the choice.
        QCOMPARE(screen->step(), OnboardingStep::searching);
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 1);
        // Only the beginning of the line is compared, so details may follow the fixed text.
        QVERIFY2(lines.first().startsWith(u"provided.fehler  datei=%1  text=kein gueltiges JSON"_s.arg(
                     m_dir->filePath(u"appliances.json"_s))),
            qPrintable(lines.first()));

        // The search and connecting work as ever.
        QTRY_VERIFY(m_discoveries.last() && m_discoveries.last()->isRunning());
        // The advertised fingerprint comes without colons this time, and connecting must work with
        // that form too.
        m_discoveries.last()->offer(foundPeer(u"mebrix-demo"_s, m_emulator->fingerprint()));
        m_discoveries.last()->end();
        QCOMPARE(screen->step(), OnboardingStep::choose);
        QCOMPARE(screen->chooseBody()->cards().size(), 1);
        QVERIFY(!screen->chooseBody()->cards().first()->isProvided());
        QTest::mouseClick(screen->chooseBody()->cards().first()->connectButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(screen->step(), OnboardingStep::login, 15000);
        QCOMPARE(run(m_store->allPins()).size(), 1);
    }
};

// Widgets need a full QApplication, which this macro creates before the tests run.
QTEST_MAIN(TestProvidedOnboarding)
#include "test_provided_onboarding.moc"
