// The connection check's report rows and its ready-made panel on the offscreen platform: texts in
// both languages, marks and colours by state, plain text, what assistive technology hears, and a
// real check against the appliance emulator that a second start does not repeat.
#include "support/coro_test.h"
#include "support/emulator.h"

#include "connection_check/connection_check.h"
#include "controls/app_button.h"
#include "l10n/active_language.h"
#include "pairing/pairing_service.h"
#include "pairing/peer_identity.h"
#include "screens/connection_check/connection_check_panel.h"
#include "screens/connection_check/connection_check_report.h"
#include "settings/key_value_store.h"
#include "theme/current_theme.h"
#include "transport/io_request_log.h"
#include "transport/request_log.h"
#include "trust/secure_trust_store.h"
#include "widgets/apply_theme.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace mebrix;
using namespace mebrix::connection_check;
using screens::ConnectionCheckPanel;
using screens::ConnectionCheckReport;
using screens::ReportIcon;

// Makes both types known to Qt's metatype system, through which the data table stores its columns
// and QFETCH reads them back. The macro has to stand outside any namespace, hence the full names.
Q_DECLARE_METATYPE(mebrix::connection_check::StageOutcome)
Q_DECLARE_METATYPE(mebrix::screens::ReportIcon)

namespace {

// Builds one stage result with the optional parts left empty. The problem comes before the
// milliseconds, so a passed stage with a duration has to pass std::nullopt first. Combinations are
// not checked: a test can build a pair of stage and state that no real check would report.
StageOutcome outcome(ConnectionStage stage, StageState state,
    std::optional<CheckProblem> problem = std::nullopt, std::optional<qint64> ms = std::nullopt,
    std::optional<QString> detail = std::nullopt)
{
    return { stage, state, problem, ms, detail };
}

// Switches the language for the whole application, including widgets that are already open. Just
// "de" selects German; every other tag gives English. The change outlives the test that makes it,
// which is why cleanup() sets it back.
void setLanguage(const QString& tag)
{
    l10n::ActiveLanguage::instance().setSetting(
        tag == u"de"_s ? settings::AppLanguage::german : settings::AppLanguage::english);
}

// Asks for the name through Qt's accessibility interface, as a screen reader would, instead of
// reading a property of the widget. A widget without such an interface gives an empty string, so
// the comparison fails with a readable message instead of a crash.
QString spokenName(QWidget* widget)
{
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    return node ? node->text(QAccessible::Name) : QString();
}

// Reads the colour from the label's own palette, so it sees what the report has set for that label
// without having to render it.
QColor textColor(QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

// Counts the requests whose path is exactly the given one. No match, or an empty list, gives 0, so
// a caller comparing with 1 notices both a missing and a repeated request.
int countPath(const QJsonArray& requests, const QString& path)
{
    int count = 0;
    for (const QJsonValue& request : requests)
        count += request[u"path"_s].toString() == path ? 1 : 0;
    return count;
}

} // namespace

// Most tests hand made-up outcomes straight to the report widget and need no device; the panel
// test alone starts the emulator and runs a real check. Language and theme are application-wide
// state shared by all of them, so each test sets what it depends on and cleanup() puts both back.
class TestConnectionCheckReport : public QObject {
    Q_OBJECT

    testing::Emulator m_emulator;
    QTemporaryDir m_logDir;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The request log is a shared instance, so it is set once before any request is sent, and
        // it writes below the temporary directory.
        transport::RequestLog::setInstance(std::make_unique<transport::IoRequestLog>(m_logDir.path()));
        widgets::applyApplicationTheme(theme::MebrixTheme {});
    }

    // Qt Test calls this after each row, also after a failed one. It returns to German and the
    // default theme, so an English row or a dark look does not leak into the next test.
    void cleanup()
    {
        setLanguage(u"de"_s);
        widgets::applyApplicationTheme(theme::MebrixTheme {});
    }

    // Each row pairs one outcome with everything the report should derive from it. The spoken name
    // is the title, a colon and a word for the state, so it never contains the message; that one
    // is expected in the accessible description.
    void rows_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<StageOutcome>("outcome");
        QTest::addColumn<ReportIcon>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("spoken");

        // Streams the values in the order of the columns above. Qt Test matches them by position,
        // so a new column needs its place in both.
        const auto add = [](const char* name, const QString& language, const StageOutcome& o, ReportIcon icon,
                             const QString& title, const QString& message, const QString& spoken) {
            QTest::newRow(name) << language << o << icon << title << message << spoken;
        };
        const auto reachable = ConnectionStage::reachable;
        const auto authenticated = ConnectionStage::authenticated;
        const auto services = ConnectionStage::services;
        add("de running", u"de"_s, outcome(reachable, StageState::running), ReportIcon::spinner,
            u"Erreichbar"_s, u"Wird geprüft …"_s, u"Erreichbar: Läuft"_s);
        add("en running", u"en"_s, outcome(services, StageState::running), ReportIcon::spinner,
            u"Services ready"_s, u"Checking …"_s, u"Services ready: In progress"_s);
        // The 37 milliseconds passed in have to appear in the message as "(37 ms)", while the
        // spoken name stays at title and state.
        add("de ok reachable", u"de"_s, outcome(reachable, StageState::ok, std::nullopt, 37),
            ReportIcon::check, u"Erreichbar"_s,
            u"Das Gerät hat geantwortet (37 ms), Fingerabdruck geprüft."_s, u"Erreichbar: In Ordnung"_s);
        add("en ok reachable", u"en"_s, outcome(reachable, StageState::ok, std::nullopt, 37),
            ReportIcon::check, u"Reachable"_s, u"The device responded (37 ms), fingerprint verified."_s,
            u"Reachable: Passed"_s);
        add("de failed session", u"de"_s,
            outcome(authenticated, StageState::failed, CheckProblem::sessionExpired), ReportIcon::error,
            u"Angemeldet"_s, u"Die Sitzung ist abgelaufen. Bitte neu anmelden."_s,
            u"Angemeldet: Fehlgeschlagen"_s);
        add("en failed session", u"en"_s,
            outcome(authenticated, StageState::failed, CheckProblem::sessionExpired), ReportIcon::error,
            u"Signed in"_s, u"The session has expired. Please sign in again."_s, u"Signed in: Failed"_s);
        // The state is plain failed, as for an expired session; the problem alone selects the
        // shield and the words "Sicherheitswarnung" in place of the error mark and
        // "Fehlgeschlagen".
        add("de fingerprint", u"de"_s,
            outcome(reachable, StageState::failed, CheckProblem::fingerprintMismatch),
            ReportIcon::shieldWarning, u"Erreichbar"_s,
            u"Sicherheitswarnung: Das Gerät weist sich anders aus als beim Einrichten. Verbinden Sie sich "
            u"nicht, "
            u"bevor das geklärt ist."_s,
            u"Erreichbar: Sicherheitswarnung"_s);
        add("en fingerprint", u"en"_s,
            outcome(reachable, StageState::failed, CheckProblem::fingerprintMismatch),
            ReportIcon::shieldWarning, u"Reachable"_s,
            u"Security warning: the device identifies itself differently than during setup. Do not connect "
            u"until "
            u"this is resolved."_s,
            u"Reachable: Security warning"_s);
        // Unsupported and skipped both mean that the stage brought no result, yet they differ in
        // mark, message and spoken word, so the user can tell a device without the feature from a
        // check that never got that far.
        add("de unsupported", u"de"_s, outcome(services, StageState::unsupported), ReportIcon::minusCircle,
            u"Dienste bereit"_s, u"Vom Gerät nicht unterstützt."_s, u"Dienste bereit: Nicht unterstützt"_s);
        add("en unsupported", u"en"_s, outcome(services, StageState::unsupported), ReportIcon::minusCircle,
            u"Services ready"_s, u"Not supported by this device."_s, u"Services ready: Not supported"_s);
        add("de skipped", u"de"_s, outcome(services, StageState::skipped), ReportIcon::minus,
            u"Dienste bereit"_s, u"Nicht geprüft, weil der Schritt davor nicht durchkam."_s,
            u"Dienste bereit: Übersprungen"_s);
        add("en skipped", u"en"_s, outcome(authenticated, StageState::skipped), ReportIcon::minus,
            u"Signed in"_s, u"Not checked, because the previous step did not pass."_s,
            u"Signed in: Skipped"_s);
        // The model name comes from the device: shown as the characters it sent.
        add("de model missing", u"de"_s,
            outcome(services, StageState::failed, CheckProblem::modelMissing, std::nullopt,
                u"<b>llama</b>&amp;"_s),
            ReportIcon::error, u"Dienste bereit"_s,
            u"Das Standardmodell liegt nicht auf dem Gerät (<b>llama</b>&amp;)."_s,
            u"Dienste bereit: Fehlgeschlagen"_s);
        // As rich text this detail would show a bold "llama" and a single ampersand. The expected
        // message keeps the tags and the entity as they are.
        add("en model missing", u"en"_s,
            outcome(services, StageState::failed, CheckProblem::modelMissing, std::nullopt,
                u"<b>llama</b>&amp;"_s),
            ReportIcon::error, u"Services ready"_s,
            u"The default model is not present on the device (<b>llama</b>&amp;)."_s,
            u"Services ready: Failed"_s);
    }

    void rows()
    {
        QFETCH(QString, language);
        // The fetched variable hides the helper function of the same name for the rest of this
        // method.
        QFETCH(StageOutcome, outcome);
        QFETCH(ReportIcon, icon);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, spoken);

        // Set before the report is built, so this covers texts made in the right language from the
        // start. Switching while rows are shown has its own test below.
        setLanguage(language);
        ConnectionCheckReport report;
        report.setOutcomes({ outcome });
        report.show();
        // One outcome gives one row: the report shows just what it is handed and does not fill in
        // the other stages.
        QCOMPARE(report.rowCount(), 1);
        QCOMPARE(report.icon(0), icon);
        QCOMPARE(report.titleLabel(0)->text(), title);
        QCOMPARE(report.messageLabel(0)->text(), message);
        // The text comparisons above cannot show this: text() returns the same string whether the
        // label treats it as markup or not. Just the format decides if a name sent by the device
        // is displayed literally.
        QCOMPARE(report.titleLabel(0)->textFormat(), Qt::PlainText);
        QCOMPARE(report.messageLabel(0)->textFormat(), Qt::PlainText);
        QCOMPARE(spokenName(report.row(0)), spoken);
        // The description holds the full message, so assistive technology also gets the reason and
        // not just the state.
        QCOMPARE(report.row(0)->accessibleDescription(), message);
    }

    // Goes through both looks and compares label colours with the palette of the look in use. The
    // theme is applied before each report is created, so this covers new widgets, not a theme
    // change while one is open.
    void coloursFollowStateAndTheme()
    {
        for (const bool dark : { false, true }) {
            theme::MebrixTheme look;
            look.dark = dark;
            look.colors = dark ? theme::MebrixColors::dark() : theme::MebrixColors::light();
            widgets::applyApplicationTheme(look);
            const theme::MebrixColors& colors = look.colors;
            ConnectionCheckReport report;
            report.setOutcomes({ outcome(ConnectionStage::reachable, StageState::ok, std::nullopt, 5),
                outcome(ConnectionStage::authenticated, StageState::failed, CheckProblem::accountDisabled),
                outcome(ConnectionStage::services, StageState::skipped) });
            QCOMPARE(textColor(report.messageLabel(0)), colors.success);
            QCOMPARE(textColor(report.messageLabel(1)), colors.error);
            QCOMPARE(textColor(report.messageLabel(2)), colors.textMuted);
            // A skipped row has its title muted as well as its message.
            QCOMPARE(textColor(report.titleLabel(2)), colors.textMuted);

            // Hands a second set of outcomes to the same widget, so colours of the first set must
            // not stick: row 0 was shown as success and now has to turn into the warning.
            report.setOutcomes(
                { outcome(ConnectionStage::reachable, StageState::failed, CheckProblem::fingerprintMismatch),
                    outcome(ConnectionStage::authenticated, StageState::skipped),
                    outcome(ConnectionStage::services, StageState::skipped) });
            const QColor warning = textColor(report.messageLabel(0));
            // The warning must stand out from an ordinary failure and from normal text. It is
            // compared with those two first, because the next line just shows that label and
            // reportColorFor agree and would also pass if both used the error colour.
            QVERIFY2(warning != colors.error && warning != colors.text, qPrintable(warning.name()));
            QCOMPARE(warning, screens::reportColorFor(report.outcomes().first()));
        }
    }

    void languageChangeRetranslatesShownRows()
    {
        setLanguage(u"de"_s);
        ConnectionCheckReport report;
        // One passed stage goes in and withRunningStage adds the second as running, hence two rows
        // below.
        report.setOutcomes(
            withRunningStage({ outcome(ConnectionStage::reachable, StageState::ok, std::nullopt, 9) }));
        QCOMPARE(report.rowCount(), 2);
        QCOMPARE(report.messageLabel(1)->text(), u"Wird geprüft …"_s);
        setLanguage(u"en"_s);
        // Nothing was handed to the report since the language switch, so it has to retranslate by
        // itself. The labels are fetched again instead of being kept from before, so the test
        // holds whether rows are relabelled or rebuilt.
        QCOMPARE(report.titleLabel(0)->text(), u"Reachable"_s);
        QCOMPARE(report.messageLabel(1)->text(), u"Checking …"_s);
        QCOMPARE(spokenName(report.row(1)), u"Signed in: In progress"_s);
    }

    // Walks one panel through its life: idle, started, refusing a second start, finished, and
    // blocked from outside. The order matters, since each part relies on the state left by the one
    // before, such as the started count staying at 1 to the end.
    void panelRunsOneCheckAtATime()
    {
        QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error()));
        // Declared before the panel that is given it, so it is destroyed after the panel.
        auto service = pairing::PairingService(
            std::make_shared<trust::SecureTrustStore>(std::make_shared<settings::InMemoryKeyValueStore>()));
        discovery::AppliancePeer peer { u"mebrix-demo._mebrix._tcp.local"_s, u"mebrix-demo.local"_s,
            m_emulator.port(), { m_emulator.host() },
            { { u"name"_s, u"mebrix-demo"_s }, { u"device"_s, u"mebrix-demo"_s },
                { u"fp"_s, m_emulator.fingerprint() } } };
        const auto found = testing::run(service.checkFingerprint(peer));
        peer = pairing::peerFor(peer, testing::run(service.pinFingerprint(peer, found.presented)));
        const QString user = u"anna.schmidt"_s;
        testing::run(service.login(peer, user, m_emulator.passwordOf(user)));
        // Drops the requests of pairing and login, so the path counts further down belong to the
        // panel's check alone.
        m_emulator.clearRecords();
        // The session check answers late, so the second start falls into a running check.
        m_emulator.addFault({ { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/auth/me"_s } } },
            { u"count"_s, 1 }, { u"delay"_s, QJsonObject { { u"headers"_s, 1 } } } });

        setLanguage(u"en"_s);
        // Created under English and then switched to German below, so the button has to change its
        // text while it is shown.
        ConnectionCheckPanel panel(service, peer);
        panel.resize(640, 320);
        panel.show();
        // The report stays hidden until the first start, so an idle panel shows no empty area of
        // results.
        QVERIFY(!panel.report()->isVisible());
        QCOMPARE(panel.button()->text(), u"Check connection"_s);
        QCOMPARE(spokenName(panel.button()), u"Check connection"_s);
        setLanguage(u"de"_s);
        QCOMPARE(panel.button()->text(), u"Verbindung prüfen"_s);

        QSignalSpy started(&panel, &ConnectionCheckPanel::started);
        QSignalSpy finished(&panel, &ConnectionCheckPanel::finished);
        QTest::mouseClick(panel.button(), Qt::LeftButton);
        // The click is delivered before mouseClick returns, so the started signal and the busy
        // state can be checked straight away without waiting.
        QCOMPARE(started.size(), 1);
        QVERIFY(panel.isRunning());
        QVERIFY(panel.report()->isVisible());
        // No stage has finished yet, so the single row is the first stage shown as running.
        QCOMPARE(panel.report()->rowCount(), 1);
        QCOMPARE(panel.report()->icon(0), ReportIcon::spinner);
        QVERIFY(panel.button()->isBusy());
        QVERIFY(!panel.button()->isEnabled());

        // Wait until the session stage runs, then try again by click and by call.
        QTRY_COMPARE_WITH_TIMEOUT(panel.report()->rowCount(), 2, 10000);
        QCOMPARE(panel.report()->icon(1), ReportIcon::spinner);
        // Two separate guards are tried: the click lands on a disabled button, while the direct
        // call goes past the button and has to be refused by the panel itself.
        QTest::mouseClick(panel.button(), Qt::LeftButton);
        panel.start();
        QCOMPARE(started.size(), 1);

        // The event loop runs while waiting, which lets the delayed answer arrive. The limit is
        // generous because of that delay, and the wait ends as soon as the signal comes.
        QVERIFY(finished.wait(20000));
        QCOMPARE(started.size(), 1);
        QVERIFY(!panel.isRunning());
        QVERIFY(panel.button()->isEnabled());
        QCOMPARE(panel.report()->rowCount(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(panel.report()->icon(i), ReportIcon::check);
        QCOMPARE(panel.report()->messageLabel(2)->text(), u"Transkription und KI-Modell sind bereit."_s);
        QVERIFY(panel.lastReport());
        // A passed services stage carries the model name in its detail, although the message shown
        // for it does not mention the name.
        QCOMPARE(panel.lastReport()->at(2).detail, std::optional(u"llama3.1:8b-instruct-q4"_s));
        const QJsonArray requests = m_emulator.requests();
        // One request for each route shows that the refused attempts sent nothing in the
        // background, which the signal count alone would not prove.
        QCOMPARE(countPath(requests, u"/api/v1/auth/me"_s), 1);
        QCOMPARE(countPath(requests, u"/api/v1/status"_s), 1);

        // Not allowed while the screen is busy elsewhere.
        panel.setCheckAllowed(false);
        QVERIFY(!panel.button()->isEnabled());
        // With the button disabled from outside, the direct call has to be refused too, although
        // no check is running this time.
        panel.start();
        QCOMPARE(started.size(), 1);
        panel.setCheckAllowed(true);
        QVERIFY(panel.button()->isEnabled());

        // A picture for people to look at, beside the test binary.
        const QString dir = QDir(QString::fromLatin1(QT_TESTCASE_BUILDDIR)).filePath(u"screenshots"_s);
        // Saving a picture does not create directories, so the folder has to exist first; mkpath
        // also succeeds if it is already there.
        QDir().mkpath(dir);
        QVERIFY(panel.grab().save(dir + u"/connection-check-panel-de-light.png"_s));
        m_emulator.stop();
    }

    // Pictures of every mark for people to look at, in both languages and themes.
    void screenshots()
    {
        const QString dir = QDir(QString::fromLatin1(QT_TESTCASE_BUILDDIR)).filePath(u"screenshots"_s);
        QDir().mkpath(dir);
        // Two languages times two themes give four pictures, each with a page of its own built
        // after language and theme are set.
        for (const QString& language : { u"de"_s, u"en"_s }) {
            setLanguage(language);
            for (const bool dark : { false, true }) {
                theme::MebrixTheme look;
                look.dark = dark;
                look.colors = dark ? theme::MebrixColors::dark() : theme::MebrixColors::light();
                widgets::applyApplicationTheme(look);
                QWidget page;
                page.setAutoFillBackground(true);
                // The layout and the reports below are created with the page as parent, so they
                // are deleted with it at the end of each round.
                auto* layout = new QVBoxLayout(&page);
                // Together the three reports bring all six marks onto one page: spinner, check,
                // error, minus, shield and circled minus. The last one places an unsupported stage
                // behind a skipped one, which the report accepts because it draws whatever it is
                // given.
                const QList<ConnectionReport> reports {
                    { outcome(ConnectionStage::reachable, StageState::ok, std::nullopt, 23),
                        outcome(ConnectionStage::authenticated, StageState::ok),
                        outcome(ConnectionStage::services, StageState::running) },
                    { outcome(ConnectionStage::reachable, StageState::ok, std::nullopt, 23),
                        outcome(ConnectionStage::authenticated, StageState::failed,
                            CheckProblem::accountDisabled),
                        outcome(ConnectionStage::services, StageState::skipped) },
                    { outcome(
                          ConnectionStage::reachable, StageState::failed, CheckProblem::fingerprintMismatch),
                        outcome(ConnectionStage::authenticated, StageState::skipped),
                        outcome(ConnectionStage::services, StageState::unsupported) },
                };
                for (const ConnectionReport& shown : reports) {
                    auto* report = new ConnectionCheckReport(&page);
                    report->setOutcomes(shown);
                    layout->addWidget(report);
                }
                page.resize(640, 560);
                page.show();
                // Lets the event loop run briefly, so pending layout and paint events are handled
                // before the page is grabbed.
                QTest::qWait(20);
                // All three values go into a single arg() call, which fills them in one pass, so a
                // percent sign in the directory is not taken for a placeholder. German in the dark
                // look gives "connection-check-report-de-dark.png".
                const QString file = u"%1/connection-check-report-%2-%3.png"_s.arg(
                    dir, language, dark ? u"dark"_s : u"light"_s);
                QVERIFY2(page.grab().save(file), qPrintable(file));
            }
        }
    }
};

// Creates a full QApplication, which the widgets in these tests need before the first of them is
// built.
QTEST_MAIN(TestConnectionCheckReport)
#include "test_connection_check_report.moc"
