// SummaryClient against the appliance emulator over pinned TLS: every operation, what goes on the
// wire (from the emulator's request record), and the guard's mapping of real failures.
#include "status/reachability.h"
#include "summary/summary_client.h"
#include "summary/summary_exception.h"
#include "support/coro_test.h"
#include "support/emulator.h"
#include "transport/request_log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix::summary;
using mebrix::testing::appFailureOf;
using mebrix::testing::Emulator;
using mebrix::testing::run;
using mebrix::transport::PinnedConnection;

namespace {

// Keeps the request log's lines in memory.
class MemoryLog final : public mebrix::transport::RequestLog {
public:
    std::optional<QString> path() const override { return std::nullopt; }
    QStringList lines;

protected:
    void append(QString line) override { lines.append(std::move(line)); }
};

} // namespace

// One emulator serves the whole class; init() puts it back to its start before each test and each
// data row, so no test builds on the requests of another.
class TestSummaryClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void listModels();
    void listModelsNeverFails();
    void summaryOfAMeeting();
    void noSummaryYetIsBenign();
    void sessionJobs();
    void queueSummarySendsTheBody();
    void queueSummaryWithUnknownModel();
    void answerWithoutRunIdOrResult();
    void guardMapsStatuses_data();
    void guardMapsStatuses();
    void retryAndFailedJobs();
    void idsStayOneSegment();
    void pinMismatchAndUnreachable();

private:
    PinnedConnection connectionFor(const QString& user);
    SummaryClient clientFor(const QString& user) { return SummaryClient(connectionFor(user)); }
    QJsonObject lastRequest();
    void respondOnce(const QString& path, int status, const QJsonValue& json);

    Emulator m_emulator;
    // Not owned: the log is handed to RequestLog, and this pointer is good only while that
    // instance stays set.
    MemoryLog* m_log = nullptr;
};

void TestSummaryClient::initTestCase()
{
    QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error()));
    auto log = std::make_unique<MemoryLog>();
    // The raw pointer has to be taken before the move below, which leaves log empty.
    m_log = log.get();
    mebrix::transport::RequestLog::setInstance(std::move(log));
}

// Records and log lines are cleared after the two resets, so a test finds only what it caused
// itself. Reachability is one object for the whole process, so its state could otherwise reach the
// next test.
void TestSummaryClient::init()
{
    m_emulator.reset();
    m_emulator.control("POST", u"/content/reset"_s, QJsonObject {});
    m_emulator.clearRecords();
    m_log->lines.clear();
    mebrix::status::Reachability::instance().resetForTesting();
}

// A correct connection; the failure tests take it and change a single field, so that field alone
// explains the result.
PinnedConnection TestSummaryClient::connectionFor(const QString& user)
{
    return { u"127.0.0.1"_s, m_emulator.port(), m_emulator.name(), m_emulator.fingerprint(),
        m_emulator.tokenFor(user) };
}

// Call it after run() has returned. With no request recorded it gives an empty object, so a
// comparison with an expected target fails instead of last() being called on an empty array.
QJsonObject TestSummaryClient::lastRequest()
{
    const QJsonArray requests = m_emulator.requests(1);
    return requests.isEmpty() ? QJsonObject {} : requests.last().toObject();
}

// Plants an answer for the next request to this path, whatever its method. The count of 1 keeps it
// to one request, so later calls in the same test get the emulator's own answers.
void TestSummaryClient::respondOnce(const QString& path, int status, const QJsonValue& json)
{
    m_emulator.addFault({ { u"match"_s, QJsonObject { { u"path"_s, path } } }, { u"count"_s, 1 },
        { u"respond"_s, QJsonObject { { u"status"_s, status }, { u"json"_s, json } } } });
}

void TestSummaryClient::listModels()
{
    const ModelCatalog catalog = run(clientFor(u"anna.schmidt"_s).listModels());
    QVERIFY(catalog.hasChoice());
    QCOMPARE(catalog.models.size(), 4);
    QCOMPARE(catalog.defaultModel, u"llama3.1:8b-instruct-q4"_s);
    QCOMPARE(lastRequest()[u"target"_s].toString(), u"/api/v1/models"_s);
}

// A 500 and a wrong pin both end in a catalog and not in an exception. After the 500 it offers no
// choice; after the wrong pin it is empty and marked as not reachable.
void TestSummaryClient::listModelsNeverFails()
{
    respondOnce(u"/api/v1/models"_s, 500, QJsonObject { { u"detail"_s, u"kaputt"_s } });
    QVERIFY(!run(clientFor(u"anna.schmidt"_s).listModels()).hasChoice());

    PinnedConnection wrongPin = connectionFor(u"anna.schmidt"_s);
    wrongPin.fingerprint = QString(64, u'A');
    const ModelCatalog none = run(SummaryClient(wrongPin).listModels());
    QVERIFY(none.models.isEmpty());
    QVERIFY(!none.reachable);
}

void TestSummaryClient::summaryOfAMeeting()
{
    const SummaryResult result = run(clientFor(u"anna.schmidt"_s).summary(u"mtg-001"_s));
    QVERIFY(result.hasSummary());
    QVERIFY(!result.decisions.isEmpty());
    QVERIFY(!result.tasks.isEmpty());
    QVERIFY(!result.stale);
    QVERIFY(run(clientFor(u"anna.schmidt"_s).summary(u"mtg-011"_s)).stale);
    QCOMPARE(lastRequest()[u"target"_s].toString(), u"/api/v1/sessions/mtg-011/summary"_s);
}

void TestSummaryClient::noSummaryYetIsBenign()
{
    const auto failure = appFailureOf(clientFor(u"james.walker"_s).summary(u"mtg-008"_s));
    QVERIFY(failure);
    QCOMPARE(failure->type, u"SummaryNotReadyException"_s);
    // init() emptied the log, so this one line belongs to the call above. A 404 is normal before
    // the first summary and is logged as expected (erwartet), though the caller still gets an
    // exception.
    QCOMPARE(m_log->lines.size(), 1);
    QVERIFY2(m_log->lines.first().contains(u"-> HTTP 404 (erwartet)"_s), qPrintable(m_log->lines.first()));
}

void TestSummaryClient::sessionJobs()
{
    const SessionJobs jobs = run(clientFor(u"anna.schmidt"_s).sessionJobs(u"mtg-007"_s));
    QVERIFY(jobs.known);
    QVERIFY(jobs.runId);
    // A failed part counts as finished: tasks has failed and summary is done, so the run as a
    // whole is not busy.
    QVERIFY(!jobs.isBusy());
    const auto tasks = jobs.jobOf(u"tasks"_s);
    QVERIFY(tasks);
    QCOMPARE(tasks->state, JobState::failed);
    QCOMPARE(tasks->errorCode, u"llm_output_limit"_s);
    QCOMPARE(jobs.jobOf(u"summary"_s)->state, JobState::done);
}

void TestSummaryClient::queueSummarySendsTheBody()
{
    const SummaryRunStart start
        = run(clientFor(u"lukas.becker"_s)
                  .queueSummary(u"  Bitte kurz.  "_s, u"de"_s, u"llama3.1:8b-instruct-q4"_s, { u"tasks"_s },
                      u"mtg-009"_s, u"mtg-009-transcript-1"_s));
    QVERIFY(!start.runId.isEmpty());
    // Only the requested part is queued, so a single job comes back.
    QCOMPARE(start.jobs.size(), 1);
    QCOMPARE(start.jobs.first().kind, u"tasks"_s);
    QVERIFY(start.jobs.first().isBusy());

    const QJsonObject request = lastRequest();
    QCOMPARE(request[u"method"_s].toString(), u"POST"_s);
    QCOMPARE(request[u"target"_s].toString(), u"/api/v1/sessions/mtg-009/summarize"_s);
    // Compared as text, so key order and spacing are fixed too. The prompt went in with blanks at
    // both ends and arrives trimmed.
    QCOMPARE(request[u"body"_s].toString(),
        uR"({"transcript_artifact_id":"mtg-009-transcript-1","language":"de","model":"llama3.1:8b-instruct-q4","custom_prompt":"Bitte kurz.","parts":["tasks"]})"_s);
    // The device now has a busy picture for the meeting.
    QVERIFY(run(clientFor(u"lukas.becker"_s).sessionJobs(u"mtg-009"_s)).isBusy());
}

void TestSummaryClient::queueSummaryWithUnknownModel()
{
    // The other overload: meeting and transcript come first, and the options hold language, model
    // and prompt. A missing language and a blank prompt send no key at all, so the body has just
    // the transcript id and the model.
    const auto failure = appFailureOf(clientFor(u"lukas.becker"_s)
                                          .queueSummary(u"mtg-009"_s, u"mtg-009-transcript-1"_s,
                                              SummaryOptions { std::nullopt, u"gibt-es-nicht"_s, u"   "_s }));
    QVERIFY(failure);
    QCOMPARE(failure->type, u"SummaryUnknownModelException"_s);
    QVERIFY2(failure->message.contains(u"gibt-es-nicht"_s), qPrintable(failure->message));
    QCOMPARE(failure->hint, u"Ein anderes Modell waehlen oder den Standard nehmen."_s);
    QCOMPARE(lastRequest()[u"body"_s].toString(),
        uR"({"transcript_artifact_id":"mtg-009-transcript-1","model":"gibt-es-nicht"})"_s);
}

void TestSummaryClient::answerWithoutRunIdOrResult()
{
    // A 202 is a success status, yet without a run id there is no run to follow, so the client
    // reports the answer as unexpected.
    respondOnce(u"/api/v1/sessions/mtg-009/summarize"_s, 202, QJsonObject { { u"jobs"_s, QJsonArray {} } });
    auto failure = appFailureOf(clientFor(u"lukas.becker"_s)
                                    .queueSummary(QString(), std::nullopt, std::nullopt, {}, u"mtg-009"_s,
                                        u"mtg-009-transcript-1"_s));
    QVERIFY(failure);
    QCOMPARE(failure->type, u"SummaryServerException"_s);
    QCOMPARE(
        failure->message, u"Unerwartete Antwort der Appliance (HTTP 202): Antwort ohne Durchlauf-Kennung."_s);

    // A summary has to be an object; this array is valid JSON with status 200 but gives no record.
    respondOnce(u"/api/v1/sessions/mtg-001/summary"_s, 200, QJsonArray { 1, 2 });
    failure = appFailureOf(clientFor(u"anna.schmidt"_s).summary(u"mtg-001"_s));
    QVERIFY(failure);
    QCOMPARE(failure->message, u"Unerwartete Antwort der Appliance (HTTP 200): Antwort ohne Ergebnis."_s);
}

// Three kinds of rows: 400 passes the device's text on unchanged; 403, 409, 500 and 503 wrap it
// together with the status; 404 and 401 replace it with a fixed sentence. The planted text is the
// same for every row, so the message column shows which way was taken.
void TestSummaryClient::guardMapsStatuses_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("message");
    QTest::newRow("400") << 400 << u"SummaryUnknownModelException"_s << u"Nachricht des Geräts"_s;
    QTest::newRow("403") << 403 << u"SummaryServerException"_s
                         << u"Unerwartete Antwort der Appliance (HTTP 403): Nachricht des Geräts"_s;
    QTest::newRow("404") << 404 << u"SummaryNotReadyException"_s
                         << u"Zu diesem Meeting gibt es noch keine Zusammenfassung."_s;
    QTest::newRow("409") << 409 << u"SummaryServerException"_s
                         << u"Unerwartete Antwort der Appliance (HTTP 409): Nachricht des Geräts"_s;
    QTest::newRow("500") << 500 << u"SummaryServerException"_s
                         << u"Unerwartete Antwort der Appliance (HTTP 500): Nachricht des Geräts"_s;
    QTest::newRow("401 token rejected")
        << 401 << u"SummaryNetworkException"_s << u"Die Appliance hat den gespeicherten Token abgelehnt."_s;
    QTest::newRow("503") << 503 << u"SummaryServerException"_s
                         << u"Unerwartete Antwort der Appliance (HTTP 503): Nachricht des Geräts"_s;
}

void TestSummaryClient::guardMapsStatuses()
{
    QFETCH(int, status);
    QFETCH(QString, type);
    QFETCH(QString, message);
    // The rows use the jobs path, so the 404 row also shows that SummaryNotReadyException is not
    // tied to the summary call.
    respondOnce(u"/api/v1/sessions/mtg-001/jobs"_s, status,
        QJsonObject { { u"detail"_s, u"Nachricht des Geräts"_s } });
    const auto failure = appFailureOf(clientFor(u"anna.schmidt"_s).sessionJobs(u"mtg-001"_s));
    QVERIFY(failure);
    QCOMPARE(failure->type, type);
    QCOMPARE(failure->message, message);
}

void TestSummaryClient::retryAndFailedJobs()
{
    const QJsonValue failed = run(clientFor(u"admin"_s).failedJobs());
    QCOMPARE(lastRequest()[u"target"_s].toString(), u"/api/v1/jobs?state=failed&limit=100"_s);
    const QJsonArray jobs = failed[u"jobs"_s].toArray();
    QCOMPARE(jobs.size(), 4);

    QString tasksJob;
    // A later match would overwrite an earlier one, so this relies on mtg-007 having one failed
    // job, its tasks part.
    for (const QJsonValue& job : jobs) {
        if (job[u"session_id"_s] == u"mtg-007"_s)
            tasksJob = job[u"id"_s].toString();
    }
    QVERIFY(!tasksJob.isEmpty());
    const SummaryClient anna = clientFor(u"anna.schmidt"_s);
    run(anna.retryJob(tasksJob));
    QCOMPARE(lastRequest()[u"target"_s].toString(), u"/api/v1/jobs/"_s + tasksJob + u"/retry"_s);
    // The job id in the path says everything, so the POST goes out with an empty body.
    QCOMPARE(lastRequest()[u"body_size"_s].toInt(), 0);
    QVERIFY(run(anna.sessionJobs(u"mtg-007"_s)).jobOf(u"tasks"_s)->isBusy());

    // A job that is not failed any more: the device refuses with 409.
    const auto again = appFailureOf(anna.retryJob(tasksJob));
    QVERIFY(again);
    QCOMPARE(again->type, u"SummaryServerException"_s);
    QVERIFY(again->message.startsWith(u"Unerwartete Antwort der Appliance (HTTP 409): "_s));
}

// An id must not change the path it is put into. Left raw, ../../jobs would make
// /api/v1/sessions/../../jobs/jobs, which resolves to /api/jobs/jobs. The calls fail, but the
// emulator has recorded the target by then.
void TestSummaryClient::idsStayOneSegment()
{
    const SummaryClient anna = clientFor(u"anna.schmidt"_s);
    QVERIFY(appFailureOf(anna.sessionJobs(u"../../jobs"_s)));
    QCOMPARE(lastRequest()[u"target"_s].toString(), u"/api/v1/sessions/..%2F..%2Fjobs/jobs"_s);
    // Ordinary percent-encoding leaves dots alone, so an id of just two dots is a case of its own:
    // raw, /api/v1/jobs/../retry would resolve to /api/v1/retry.
    QVERIFY(appFailureOf(anna.retryJob(u".."_s)));
    QCOMPARE(lastRequest()[u"target"_s].toString(), u"/api/v1/jobs/%2E%2E/retry"_s);
    // Raw, the ? would begin a query and the # a fragment, so /summary would no longer be part of
    // the path.
    QVERIFY(appFailureOf(anna.summary(u"a?b#c"_s)));
    QCOMPARE(lastRequest()[u"target"_s].toString(), u"/api/v1/sessions/a%3Fb%23c/summary"_s);
}

void TestSummaryClient::pinMismatchAndUnreachable()
{
    PinnedConnection wrongPin = connectionFor(u"anna.schmidt"_s);
    wrongPin.fingerprint = QString(64, u'B');
    auto failure = appFailureOf(SummaryClient(wrongPin).summary(u"mtg-001"_s));
    QVERIFY(failure);
    QCOMPARE(failure->type, u"SummaryPinMismatchException"_s);
    QCOMPARE(failure->message, u"Die Appliance weist sich anders aus als bei der Einrichtung."_s);
    // No request was recorded: the connection ends over the pin before path or token are sent.
    QVERIFY(m_emulator.requests().isEmpty());

    // A port nobody listens on.
    QTcpServer closed;
    // Listening without a port number lets the system choose a free one, and close() gives it up
    // again. The number has to be read in between, while the server still knows it.
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    PinnedConnection nowhere = connectionFor(u"anna.schmidt"_s);
    // Name, pin and token stay correct, so the failure comes from the closed port alone.
    nowhere.port = port;
    failure = appFailureOf(SummaryClient(nowhere).sessionJobs(u"mtg-001"_s));
    QVERIFY(failure);
    QCOMPARE(failure->type, u"SummaryNetworkException"_s);
    QCOMPARE(failure->message, u"Die Appliance war nicht erreichbar: Verbindung abgerissen"_s);
    QCOMPARE(failure->hint, u"Netz und Adresse pruefen, dann erneut versuchen."_s);
}

QTEST_GUILESS_MAIN(TestSummaryClient)
#include "test_summary_client.moc"
