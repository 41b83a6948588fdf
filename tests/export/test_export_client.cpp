// ExportClient against the appliance emulator over pinned TLS: what goes on the wire, the note in
// the request log, and how every kind of answer or failure becomes a report.
#include "export/export_client.h"
#include "status/reachability.h"
#include "support/coro_test.h"
#include "support/emulator.h"
#include "transport/request_log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix::exports;
using mebrix::testing::Emulator;
using mebrix::testing::run;
using mebrix::transport::PinnedConnection;

// answers_data() keeps ExportReport in a test table column, which stores its values through
// QMetaType. The macro has to stand at global scope, outside the namespace of the type.
Q_DECLARE_METATYPE(mebrix::exports::ExportReport)

namespace {

// Keeps the request log's lines in memory.
class MemoryLog final : public mebrix::transport::RequestLog {
public:
    // No file stands behind this log, so there is no path to report.
    std::optional<QString> path() const override { return std::nullopt; }
    QStringList lines;

protected:
    void append(QString line) override { lines.append(std::move(line)); }
};

} // namespace

// Each test sends one or more reports through run() and then looks at both ends: the client's
// result and log lines on one side, the emulator's recorded requests and stored exports on the
// other. Emulator and log live for the whole run, so init() has to wipe them between tests.
class TestExportClient : public QObject {
    Q_OBJECT

    Emulator m_emulator;
    // Borrowed: the log instance is handed to RequestLog::setInstance(). Null until initTestCase()
    // has run.
    MemoryLog* m_log = nullptr;

    // Reads port, name, fingerprint and token from the emulator at the time of the call, so the
    // emulator must be running. Tests that need a bad connection change one field of the returned
    // copy.
    PinnedConnection connection()
    {
        return { u"127.0.0.1"_s, m_emulator.port(), m_emulator.name(), m_emulator.fingerprint(),
            m_emulator.tokenFor(u"anna.schmidt"_s) };
    }

    // Asks over the emulator's control channel what the device has stored, independent of the
    // client under test. The id is percent-encoded so that one with a slash still names one
    // meeting; a reply without the list gives an empty array.
    QJsonArray exportsOf(const QString& id)
    {
        return m_emulator
            .control("GET", u"/content/meetings/"_s + QString::fromLatin1(QUrl::toPercentEncoding(id)))
            .body[u"exports"_s]
            .toArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error()));
        auto log = std::make_unique<MemoryLog>();
        // The raw pointer has to be taken before the move, which leaves the unique_ptr null.
        m_log = log.get();
        mebrix::transport::RequestLog::setInstance(std::move(log));
    }

    // Qt Test calls this before each test function and again before each data row. Without it, log
    // lines and requests of an earlier row would count in the next one's checks.
    void init()
    {
        m_emulator.reset();
        m_emulator.clearRecords();
        m_log->lines.clear();
        mebrix::status::Reachability::instance().resetForTesting();
    }

    void loggedByTheDevice()
    {
        // Kept in a variable because the authorization header is compared below with the very
        // token this client was given.
        const PinnedConnection signedIn = connection();
        const ExportReport report
            = run(ExportClient(signedIn).report({ .summary = true, .transcript = true }, u"mtg-001"_s));
        QCOMPARE(report, ExportReport::logged);
        const QJsonObject request = m_emulator.requests(1).last().toObject();
        QCOMPARE(request[u"method"_s].toString(), u"POST"_s);
        QCOMPARE(request[u"path"_s].toString(), u"/api/v1/sessions/mtg-001/export-events"_s);
        // Compared as raw text, so the order of the parts and the absence of spaces are fixed too;
        // comparing parsed JSON would not notice spacing.
        QCOMPARE(request[u"body"_s].toString(), uR"({"parts":["summary","transcript"]})"_s);
        QCOMPARE(request[u"headers"_s][u"authorization"_s].toString(), u"Bearer "_s + signedIn.token);
        const QJsonArray exports = exportsOf(u"mtg-001"_s);
        QCOMPARE(exports.size(), 1);
        QCOMPARE(exports.first()[u"parts"_s].toArray(), (QJsonArray { u"summary"_s, u"transcript"_s }));
        // One exchange gives one line: the note about the parts ends that line and does not add a
        // second.
        QCOMPARE(m_log->lines.size(), 1);
        QVERIFY2(m_log->lines.first().endsWith(
                     u"POST /api/v1/sessions/mtg-001/export-events -> 2xx, Teile summary,transcript"_s),
            qPrintable(m_log->lines.first()));
    }

    // Only the summary is switched off. The transcript is not mentioned, so this also holds the
    // default of the choice to "chosen".
    void onlyTheChosenPart()
    {
        QCOMPARE(
            run(ExportClient(connection()).report({ .summary = false }, u"mtg-001"_s)), ExportReport::logged);
        QCOMPARE(m_emulator.requests(1).last()[u"body"_s].toString(), uR"({"parts":["transcript"]})"_s);
        QVERIFY(m_log->lines.last().endsWith(u"-> 2xx, Teile transcript"_s));
    }

    // An empty choice is reported as failed, with no request recorded by the emulator.
    void nothingChosenSendsNothing()
    {
        QCOMPARE(
            run(ExportClient(connection()).report({ .summary = false, .transcript = false }, u"mtg-001"_s)),
            ExportReport::failed);
        QVERIFY(m_emulator.requests().isEmpty());
    }

    void idStaysOneSegment()
    {
        const auto created = m_emulator.control("POST", u"/content/meetings"_s,
            QJsonObject { { u"owner"_s, u"anna.schmidt"_s }, { u"id"_s, u"a/../b?c"_s } });
        QCOMPARE(created.status, 201);
        QCOMPARE(run(ExportClient(connection()).report({}, u"a/../b?c"_s)), ExportReport::logged);
        // The raw target is checked: both slashes become %2F and the question mark %3F, while dots
        // need no encoding. Unencoded, ".." could be resolved away and "?" would start a query.
        QCOMPARE(m_emulator.requests(1).last()[u"target"_s].toString(),
            u"/api/v1/sessions/a%2F..%2Fb%3Fc/export-events"_s);
        QCOMPARE(exportsOf(u"a/../b?c"_s).size(), 1);
    }

    // "respond" is the answer the emulator is told to give, "noted" says whether the log line
    // names the parts. The two outcomes are separate: a 200 with the body "ok" still counts as
    // logged but leaves no note.
    void answers_data()
    {
        QTest::addColumn<QJsonObject>("respond");
        QTest::addColumn<ExportReport>("expected");
        QTest::addColumn<bool>("noted");
        const auto json = [](int status) {
            return QJsonObject { { u"status"_s, status },
                { u"json"_s, QJsonObject { { u"detail"_s, u"x"_s } } } };
        };
        QTest::newRow("200 empty") << QJsonObject { { u"status"_s, 200 }, { u"body"_s, u""_s } }
                                   << ExportReport::logged << true;
        QTest::newRow("204") << QJsonObject { { u"status"_s, 204 }, { u"body"_s, u""_s } }
                             << ExportReport::logged << true;
        QTest::newRow("200 not JSON")
            << QJsonObject { { u"status"_s, 200 }, { u"body"_s, u"ok"_s } } << ExportReport::logged << false;
        QTest::newRow("403") << json(403) << ExportReport::forbidden << false;
        QTest::newRow("404") << json(404) << ExportReport::notSupported << false;
        // Same result as the JSON 404 above: an unreadable error body does not change the report.
        QTest::newRow("404 html") << QJsonObject { { u"status"_s, 404 },
            { u"body"_s, u"<html>nope</html>"_s } }
                                  << ExportReport::notSupported << false;
        QTest::newRow("401") << json(401) << ExportReport::failed << false;
        QTest::newRow("409") << json(409) << ExportReport::failed << false;
        QTest::newRow("500") << json(500) << ExportReport::failed << false;
        QTest::newRow("502 html") << QJsonObject { { u"status"_s, 502 },
            { u"body"_s, u"<html>gateway</html>"_s } }
                                  << ExportReport::failed << false;
    }

    void answers()
    {
        QFETCH(QJsonObject, respond);
        QFETCH(ExportReport, expected);
        QFETCH(bool, noted);
        // The fault matches this one path and has a count of 1, so it is meant for the single
        // request sent below.
        m_emulator.addFault(
            { { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/sessions/mtg-001/export-events"_s } } },
                { u"count"_s, 1 }, { u"respond"_s, respond } });
        QCOMPARE(run(ExportClient(connection()).report({}, u"mtg-001"_s)), expected);
        QCOMPARE(m_emulator.requests(1).size(), 1);
        const bool hasNote = !m_log->lines.filter(u"-> 2xx, Teile"_s).isEmpty();
        QCOMPARE(hasNote, noted);
        // A device without an export audit is expected, not a fault.
        if (respond[u"status"_s].toInt() == 404)
            QVERIFY2(
                m_log->lines.join(u'\n').contains(u"(erwartet)"_s), qPrintable(m_log->lines.join(u'\n')));
    }

    // The cases share one run of init(). The check for an empty request list therefore belongs to
    // the first case, before later ones reach the device.
    void failuresWithoutAnswer()
    {
        // Wrong pin: not a byte of the request reaches the device.
        PinnedConnection wrongPin = connection();
        // Has the form of 64 hexadecimal digits but is not the emulator's fingerprint, so the
        // comparison itself has to refuse it.
        wrongPin.fingerprint = QString(64, u'A');
        QCOMPARE(run(ExportClient(wrongPin).report({}, u"mtg-001"_s)), ExportReport::failed);
        QVERIFY(m_emulator.requests().isEmpty());

        // Nobody listening.
        QTcpServer closed;
        // No port is given, so the system picks a free one; after close() nothing of this test
        // listens there.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        PinnedConnection unreachable = connection();
        unreachable.port = port;
        QCOMPARE(run(ExportClient(unreachable).report({}, u"mtg-001"_s)), ExportReport::failed);

        // Dropped, and an answer that never comes within the time-out.
        m_emulator.addFault({ { u"match"_s, QJsonObject { { u"path_prefix"_s, u"/api/v1/sessions/"_s } } },
            { u"count"_s, 1 }, { u"drop"_s, u"before_response"_s } });
        // Uses up the one-shot drop, so that the next request meets the hang instead.
        QCOMPARE(run(ExportClient(connection()).report({}, u"mtg-001"_s)), ExportReport::failed);
        m_emulator.addFault({ { u"match"_s, QJsonObject { { u"path_prefix"_s, u"/api/v1/sessions/"_s } } },
            { u"count"_s, 1 }, { u"delay"_s, QJsonObject { { u"headers"_s, u"hang"_s } } } });
        // A short time-out of its own lets the hanging answer fail after 800 ms.
        QCOMPARE(run(ExportClient(connection(), std::chrono::milliseconds(800)).report({}, u"mtg-001"_s)),
            ExportReport::failed);
        // Covers all four cases at once, since the log was last cleared in init().
        QVERIFY(m_log->lines.filter(u"-> 2xx"_s).isEmpty());
    }
};

// A QCoreApplication is enough here: the client needs an event loop but no fonts or windows.
QTEST_GUILESS_MAIN(TestExportClient)
#include "test_export_client.moc"
