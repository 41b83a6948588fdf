// SessionsClient against the appliance emulator over pinned TLS: every operation, what goes on the
// wire (from the emulator's request record), and the guard's mapping of real failures.
#include "meetings/meeting_exception.h"
#include "meetings/sessions_client.h"
#include "status/reachability.h"
#include "support/coro_test.h"
#include "support/emulator.h"
#include "transport/io_request_log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix::meetings;
using mebrix::testing::appFailureOf;
using mebrix::testing::Emulator;
using mebrix::testing::run;
using mebrix::transport::PinnedConnection;

// Tests share one emulator process and the process-wide request log, both set up once, while
// init() puts content and records back before each test. A test seeds a meeting through the
// control interface, drives a client as some user with run() for a result or appFailureOf() for an
// expected failure, and then compares the answer with the request the emulator recorded.
// lastRequest() reflects the latest recorded call, so it has to be read before the next client
// call is made.
class TestSessionsClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void listSendsClampedLimit_data();
    void listSendsClampedLimit();
    void getReadsTheMeeting();
    void idWithSlashAndDotsStaysOneSegment_data();
    void idWithSlashAndDotsStaysOneSegment();
    void renameTrimsAndCuts();
    void renameToBlanksSendsNothing();
    void assignProjectAndDetach();
    void deleteMeeting();
    void artifactsAndTranscript();
    void transcriptThatIsNotJson();
    void sharesAddAndRemove();
    void authorizedGetJsonIsUnguarded();
    void appliancesRefusals_data();
    void appliancesRefusals();
    void notAMeeting();
    void pinMismatchAndUnreachable();

private:
    PinnedConnection connectionFor(const QString& user);
    // Each call builds a new client with that user's token, so one test can act as two people, as
    // notAMeeting() does with the owner and james.walker.
    SessionsClient clientFor(const QString& user) { return SessionsClient(connectionFor(user)); }
    // Creates a meeting through the control interface; its id.
    QString createMeeting(QJsonObject fields);
    QJsonObject lastRequest();
    QString projectOf(const QString& user);

    // The request log writes below this directory, so it has to live as long as the tests do.
    // QTemporaryDir deletes it together with the test object.
    QTemporaryDir m_logDir;
    Emulator m_emulator;
};

void TestSessionsClient::initTestCase()
{
    // A failed start leaves initTestCase() here, and Qt Test then runs none of the test functions,
    // so the emulator's own error is what gets reported.
    QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error()));
    mebrix::transport::RequestLog::setInstance(
        std::make_unique<mebrix::transport::IoRequestLog>(m_logDir.path()));
}

// Qt Test calls this before each test function and again before each data row. Faults, meetings
// and records from one row would otherwise reach the next, and Reachability is a single instance
// for the process, so a simulated outage in one test could colour another.
void TestSessionsClient::init()
{
    m_emulator.reset();
    m_emulator.control("POST", u"/content/reset"_s, QJsonObject {});
    m_emulator.clearRecords();
    mebrix::status::Reachability::instance().resetForTesting();
}

PinnedConnection TestSessionsClient::connectionFor(const QString& user)
{
    // The values are positional: host, port, certificate name, fingerprint, token.
    // pinMismatchAndUnreachable() takes this result and replaces only the fingerprint, which keeps
    // the other four valid.
    return { u"127.0.0.1"_s, m_emulator.port(), m_emulator.name(), m_emulator.fingerprint(),
        m_emulator.tokenFor(user) };
}

QString TestSessionsClient::createMeeting(QJsonObject fields)
{
    const auto reply = m_emulator.control("POST", u"/content/meetings"_s, fields);
    // Anything but 201 is only logged, with status and body. The id is still read from the body
    // and is empty if there is none, so the calling test fails at its own checks with this warning
    // above it.
    if (reply.status != 201)
        qWarning() << "create meeting:" << reply.status << reply.body;
    return reply.body.toObject().value(u"id"_s).toString();
}

QJsonObject TestSessionsClient::lastRequest()
{
    const QJsonArray requests = m_emulator.requests(1);
    // last() needs a non-empty array. With nothing recorded the callers get an empty object, whose
    // fields read as empty strings, so their comparisons fail in the normal way.
    return requests.isEmpty() ? QJsonObject {} : requests.last().toObject();
}

QString TestSessionsClient::projectOf(const QString& user)
{
    const QJsonArray projects
        = m_emulator.control("GET", u"/content"_s).body.toObject().value(u"projects"_s).toArray();
    // members maps user names to roles. A user who is missing there yields an empty role and the
    // project is skipped; the first project with role member or lead wins. With no match the
    // result is empty, which assignProjectAndDetach() checks before using it.
    for (const QJsonValue& project : projects) {
        const QString role = project[u"members"_s][user].toString();
        if (role == "member"_L1 || role == "lead"_L1)
            return project[u"id"_s].toString();
    }
    return {};
}

void TestSessionsClient::listSendsClampedLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("sent");
    QTest::newRow("zero") << 0 << u"1"_s;
    QTest::newRow("five") << 5 << u"5"_s;
    // The -1 does not reach the client: it marks the row that calls list() without an argument,
    // whose default must come out as 100. The other rows pin the range: 0 is raised to 1, 5 passes
    // unchanged and 500 is cut to 100.
    QTest::newRow("default") << -1 << u"100"_s;
    QTest::newRow("500") << 500 << u"100"_s;
}

void TestSessionsClient::listSendsClampedLimit()
{
    QFETCH(int, limit);
    QFETCH(QString, sent);
    const SessionsClient client = clientFor(u"anna.schmidt"_s);
    const MeetingPage page = run(limit < 0 ? client.list() : client.list(limit));
    const QJsonObject request = lastRequest();
    QCOMPARE(request[u"method"_s].toString(), u"GET"_s);
    QCOMPARE(request[u"path"_s].toString(), u"/api/v1/sessions"_s);
    // The whole query is compared as text, so the order of the parameters and the absence of extra
    // ones are checked too.
    QCOMPARE(request[u"query"_s].toString(), u"limit="_s + sent + u"&offset=0&sort_by=created_desc"_s);
    QVERIFY(request[u"headers"_s][u"authorization"_s].toString().startsWith(u"Bearer "_s));
    QVERIFY(!page.meetings.isEmpty());
    QVERIFY(page.meetings.size() <= sent.toInt());
    QVERIFY(page.total >= page.meetings.size());
    // truncated() must agree with the two counts: with limit 1 and a larger total it is true, and
    // once the page holds the full total it is false.
    QCOMPARE(page.truncated(), page.meetings.size() < page.total);
    // Neighbours are compared in pairs, newest first as created_desc asks. Equal times pass, and a
    // page with one meeting skips the loop.
    for (qsizetype i = 1; i < page.meetings.size(); ++i)
        QVERIFY(page.meetings[i - 1].createdAt >= page.meetings[i].createdAt);
}

void TestSessionsClient::getReadsTheMeeting()
{
    const QString id = createMeeting({ { u"id"_s, u"m-get"_s }, { u"title"_s, u"Quartalsplanung"_s },
        { u"created_at"_s, u"2024-03-04T09:15:00Z"_s }, { u"system_audio"_s, true } });
    const Meeting meeting = run(clientFor(u"anna.schmidt"_s).get(id));
    QCOMPARE(meeting.id, u"m-get"_s);
    QCOMPARE(meeting.title, u"Quartalsplanung"_s);
    // The seed names no status, so this relies on the emulator creating meetings as completed
    // unless told otherwise.
    QCOMPARE(meeting.status, MeetingStatus::completed);
    QCOMPARE(meeting.systemAudio, std::optional<bool>(true));
    QVERIFY(!meeting.isProcessing());
    QCOMPARE(meeting.createdAt.toUTC(), QDateTime(QDate(2024, 3, 4), QTime(9, 15), Qt::UTC));
    // A failed QVERIFY returns from the test, so the owner is known to be present before the next
    // line dereferences it.
    QVERIFY(meeting.owner);
    QVERIFY(!meeting.owner->name.isEmpty());
    QVERIFY(meeting.ownerId);
}

void TestSessionsClient::idWithSlashAndDotsStaysOneSegment_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("target");
    // Encoding the slashes is enough here: the dots then sit inside a longer segment and may stay.
    // An id that is nothing but ".." would itself be a step up in the path, so the next row
    // expects its dots encoded as well. In the last row a raw question mark would start a query
    // and cut the id down to "x".
    QTest::newRow("slash and dots") << u"a/../b"_s << u"/api/v1/sessions/a%2F..%2Fb"_s;
    QTest::newRow("only dots") << u".."_s << u"/api/v1/sessions/%2E%2E"_s;
    QTest::newRow("query mark") << u"x?limit=1"_s << u"/api/v1/sessions/x%3Flimit%3D1"_s;
}

void TestSessionsClient::idWithSlashAndDotsStaysOneSegment()
{
    QFETCH(QString, id);
    QFETCH(QString, target);
    // The control interface must hand back the odd id unchanged; otherwise a mismatch further down
    // could come from the seed and not from the client's path.
    QCOMPARE(createMeeting({ { u"id"_s, id }, { u"title"_s, u"Seltsame Kennung"_s } }), id);
    const Meeting meeting = run(clientFor(u"anna.schmidt"_s).get(id));
    QCOMPARE(meeting.id, id);
    const QJsonObject request = lastRequest();
    // target is compared in its percent-encoded form. Together with the empty query it shows that
    // the whole id travelled as one path segment, including "?limit=1".
    QCOMPARE(request[u"target"_s].toString(), target);
    QCOMPARE(request[u"query"_s].toString(), QString());
}

void TestSessionsClient::renameTrimsAndCuts()
{
    const QString id = createMeeting({ { u"title"_s, u"Alt"_s } });
    const SessionsClient client = clientFor(u"anna.schmidt"_s);
    const Meeting renamed = run(client.rename(id, u"  Neuer Titel  "_s));
    QCOMPARE(renamed.title, u"Neuer Titel"_s);
    QJsonObject request = lastRequest();
    QCOMPARE(request[u"method"_s].toString(), u"PATCH"_s);
    // Comparing the body as text shows that the blanks were trimmed before sending and that title
    // is the only field in the patch.
    QCOMPARE(request[u"body"_s].toString(), uR"({"title":"Neuer Titel"})"_s);

    // The longest title is 200 characters: of 250 letters the first 200 remain. The answer alone
    // could hide a cut made by the appliance, so the request body is parsed below and must already
    // hold the short title.
    const Meeting cut = run(client.rename(id, QString(250, u'k')));
    QCOMPARE(cut.title, QString(200, u'k'));
    request = lastRequest();
    QCOMPARE(QJsonDocument::fromJson(request[u"body"_s].toString().toUtf8())[u"title"_s].toString(),
        QString(200, u'k'));
}

void TestSessionsClient::renameToBlanksSendsNothing()
{
    const QString id = createMeeting({ { u"title"_s, u"Bleibt"_s } });
    // Clearing right before the rename makes the empty list at the end speak for the rename alone.
    m_emulator.clearRecords();
    // Tabs and line breaks count as blanks as well, so the title is empty after trimming and the
    // client refuses it before any request goes out.
    const auto failure = appFailureOf(clientFor(u"anna.schmidt"_s).rename(id, u" \t\n "_s));
    QVERIFY(failure);
    QCOMPARE(failure->type, u"MeetingException"_s);
    QCOMPARE(failure->message, u"Ein Titel darf nicht leer sein."_s);
    QVERIFY(m_emulator.requests().isEmpty());
}

void TestSessionsClient::assignProjectAndDetach()
{
    const QString project = projectOf(u"anna.schmidt"_s);
    QVERIFY2(!project.isEmpty(), "the demo data gives anna.schmidt a project");
    const QString id = createMeeting({ { u"title"_s, u"Zuordnen"_s } });
    const SessionsClient client = clientFor(u"anna.schmidt"_s);

    const Meeting moved = run(client.assignProject(id, project));
    QCOMPARE(moved.projectId, std::optional<QString>(project));
    QCOMPARE(lastRequest()[u"body"_s].toString(), uR"({"project_id":")"_s + project + uR"("})"_s);

    // A missing project means detach. It travels as an empty string and comes back as an empty
    // optional, not as an optional holding empty text.
    const Meeting detached = run(client.assignProject(id, std::nullopt));
    QVERIFY(!detached.projectId);
    QCOMPARE(lastRequest()[u"body"_s].toString(), uR"({"project_id":""})"_s); // empty text, never null
}

void TestSessionsClient::deleteMeeting()
{
    const QString id = createMeeting({ { u"title"_s, u"Weg damit"_s } });
    const SessionsClient client = clientFor(u"anna.schmidt"_s);
    run(client.deleteMeeting(id));
    // Read before the get() below, which would become the last request itself.
    QCOMPARE(lastRequest()[u"method"_s].toString(), u"DELETE"_s);
    const auto gone = appFailureOf(client.get(id));
    QVERIFY(gone);
    QCOMPARE(gone->type, u"MeetingNotFoundException"_s);
    QCOMPARE(gone->message, u"Dieses Meeting gibt es nicht mehr."_s);
}

void TestSessionsClient::artifactsAndTranscript()
{
    const QString id = createMeeting({ { u"title"_s, u"Mit Transkript"_s }, { u"segments"_s, 12 } });
    const SessionsClient client = clientFor(u"anna.schmidt"_s);
    const QList<MeetingArtifact> artifacts = run(client.artifacts(id));
    QCOMPARE(lastRequest()[u"path"_s].toString(), u"/api/v1/sessions/"_s + id + u"/artifacts"_s);
    // The artifact list leads to the transcript: the newest artifact of the type supplies the id
    // for the download path. Both results are verified before they are dereferenced.
    const auto transcript = latestOfType(artifacts, kTranscriptArtifact);
    const auto audio = latestOfType(artifacts, kAudioArtifact);
    QVERIFY(transcript);
    QVERIFY(audio);
    QVERIFY(audio->duration());

    const QList<TranscriptFragment> fragments = run(client.transcript(id, transcript->id));
    QCOMPARE(lastRequest()[u"path"_s].toString(), downloadPathFor(id, transcript->id));
    QVERIFY(fragments.size() >= 12);
    for (const TranscriptFragment& fragment : fragments) {
        QVERIFY(!fragment.text.isEmpty());
        QVERIFY(fragment.offsetSeconds);
    }
    const auto starts = fragmentStarts(fragments);
    // One millisecond after the last start still belongs to the last segment, since nothing
    // follows it. With 12 starts the expected index is 11.
    QCOMPARE(segmentIndexAt(starts, starts.last() + std::chrono::milliseconds(1)), starts.size() - 1);
}

void TestSessionsClient::transcriptThatIsNotJson()
{
    const QString id = createMeeting({ { u"title"_s, u"Text"_s } });
    const QString path = downloadPathFor(id, u"plain"_s);
    // No artifact called "plain" was created; the fault alone answers its download path, with
    // status 200 and plain text. The client must return an empty list here and not throw, because
    // run() expects a result.
    m_emulator.addFault({ { u"match"_s, QJsonObject { { u"path"_s, path } } },
        { u"respond"_s,
            QJsonObject { { u"status"_s, 200 },
                { u"headers"_s, QJsonObject { { u"Content-Type"_s, u"text/plain"_s } } },
                { u"body"_s, u"Sprecher 1: Guten Morgen."_s } } } });
    const QList<TranscriptFragment> fragments = run(clientFor(u"anna.schmidt"_s).transcript(id, u"plain"_s));
    QVERIFY(fragments.isEmpty());
}

void TestSessionsClient::sharesAddAndRemove()
{
    const QString id = createMeeting({ { u"title"_s, u"Teilen"_s } });
    const SessionsClient client = clientFor(u"anna.schmidt"_s);
    // Starting from no shares is what lets the later count of 1 stand for the share added below.
    QVERIFY(run(client.shares(id)).isEmpty());

    run(client.addShare(id, u"james.walker"_s));
    QJsonObject request = lastRequest();
    QCOMPARE(request[u"method"_s].toString(), u"POST"_s);
    QCOMPARE(request[u"body"_s].toString(), uR"({"username":"james.walker"})"_s);

    const QList<SessionShare> shares = run(client.shares(id));
    QCOMPARE(shares.size(), 1);
    QCOMPARE(shares.first().userName, u"james.walker"_s);
    QVERIFY(!shares.first().userId.isEmpty());

    const auto again = appFailureOf(client.addShare(id, u"james.walker"_s));
    QVERIFY(again);
    QCOMPARE(again->type, u"MeetingRuleException"_s);
    QCOMPARE(again->message, u"Das Meeting ist mit diesem Nutzer schon geteilt."_s);

    // Adding takes the user name, but removing takes the user id, which the test knows only from
    // the shares() answer. The path below therefore ends in the id.
    run(client.removeShare(id, shares.first().userId));
    request = lastRequest();
    QCOMPARE(request[u"method"_s].toString(), u"DELETE"_s);
    QCOMPARE(
        request[u"path"_s].toString(), u"/api/v1/sessions/"_s + id + u"/shares/"_s + shares.first().userId);
    QVERIFY(run(client.shares(id)).isEmpty());
}

void TestSessionsClient::authorizedGetJsonIsUnguarded()
{
    const SessionsClient client = clientFor(u"anna.schmidt"_s);
    const QJsonValue page = run(client.authorizedGetJson(u"/api/v1/sessions?limit=2"_s));
    QVERIFY(page[u"sessions"_s].isArray());
    QCOMPARE(lastRequest()[u"query"_s].toString(), u"limit=2"_s);
    // The same kind of miss that get() reports as MeetingNotFoundException in deleteMeeting()
    // arrives here as the transport's AuthServerException, because this call skips the mapping to
    // meeting exceptions.
    const auto failure = appFailureOf(client.authorizedGetJson(u"/api/v1/sessions/gibt-es-nicht"_s));
    QVERIFY(failure);
    QCOMPARE(failure->type, u"AuthServerException"_s);
}

void TestSessionsClient::appliancesRefusals_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("message");
    // Each row gets the same detail message from the appliance, so the differences come from the
    // client: 403 and 409 pass the words on, 404 replaces them with a fixed sentence, and 500 puts
    // the status in front of them.
    QTest::newRow("403") << 403 << u"MeetingForbiddenException"_s << u"Das darf nur die Projektleitung."_s;
    QTest::newRow("404") << 404 << u"MeetingNotFoundException"_s << u"Dieses Meeting gibt es nicht mehr."_s;
    QTest::newRow("409") << 409 << u"MeetingRuleException"_s << u"Das darf nur die Projektleitung."_s;
    QTest::newRow("500")
        << 500 << u"MeetingException"_s
        << u"Unerwartete Antwort der Appliance (HTTP 500): Das darf nur die Projektleitung."_s;
}

void TestSessionsClient::appliancesRefusals()
{
    QFETCH(int, status);
    QFETCH(QString, type);
    QFETCH(QString, message);
    const QString id = createMeeting({ { u"title"_s, u"Abgelehnt"_s } });
    // The meeting exists, so without the fault get() would succeed. The fault matches this one
    // path and leaves createMeeting() and its control path alone.
    m_emulator.addFault({ { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/sessions/"_s + id } } },
        { u"respond"_s,
            QJsonObject { { u"status"_s, status },
                { u"json"_s,
                    QJsonObject { { u"detail"_s,
                        QJsonObject { { u"code"_s, u"x"_s },
                            { u"message"_s, u"Das darf nur die Projektleitung."_s } } } } } } } });
    const auto failure = appFailureOf(clientFor(u"anna.schmidt"_s).get(id));
    QVERIFY(failure);
    QCOMPARE(failure->type, type);
    QCOMPARE(failure->message, message);
}

void TestSessionsClient::notAMeeting()
{
    const QString id = createMeeting({ { u"title"_s, u"Kaputt"_s } });
    // Valid JSON with status 200 and a matching id, but nothing else of a meeting. It must be
    // refused as a whole and not turned into a half-filled Meeting.
    m_emulator.addFault({ { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/sessions/"_s + id } } },
        { u"respond"_s,
            QJsonObject { { u"status"_s, 200 }, { u"json"_s, QJsonObject { { u"id"_s, id } } } } } });
    const auto failure = appFailureOf(clientFor(u"anna.schmidt"_s).get(id));
    QVERIFY(failure);
    QCOMPARE(failure->type, u"MeetingException"_s);
    QCOMPARE(failure->message, u"Die Antwort war kein Meeting."_s);

    // The appliance's own refusals of real rules come through with its words.
    const QString busy = createMeeting({ { u"title"_s, u"Läuft"_s }, { u"stage"_s, u"transcribing"_s } });
    m_emulator.control("POST", u"/processing"_s, QJsonObject { { u"stage_seconds"_s, u"hang"_s } });
    const auto conflict = appFailureOf(clientFor(u"anna.schmidt"_s).deleteMeeting(busy));
    QVERIFY(conflict);
    QCOMPARE(conflict->type, u"MeetingRuleException"_s);
    const QString shared = createMeeting(
        { { u"title"_s, u"Nur gezeigt"_s }, { u"shares"_s, QJsonArray { u"james.walker"_s } } });
    QString other;
    // James is among the shares of this meeting, and deleting it is still refused as forbidden.
    // other supplies the text printed when the expected kind of failure does not come.
    const auto forbidden = appFailureOf(clientFor(u"james.walker"_s).deleteMeeting(shared), &other);
    QVERIFY2(forbidden, qPrintable(other));
    QCOMPARE(forbidden->type, u"MeetingForbiddenException"_s);
    QCOMPARE(forbidden->message, u"Nur die Eigentümerin oder die Projektleitung darf das Meeting löschen."_s);
}

void TestSessionsClient::pinMismatchAndUnreachable()
{
    PinnedConnection wrongPin = connectionFor(u"anna.schmidt"_s);
    // Only the fingerprint is wrong, so a failure can come from nothing but the pin. The empty
    // record below shows that the connection ends before a request carrying the token arrives.
    wrongPin.fingerprint = QString(64, u'A');
    m_emulator.clearRecords();
    const auto pin = appFailureOf(SessionsClient(wrongPin).list());
    QVERIFY(pin);
    QCOMPARE(pin->type, u"MeetingPinMismatchException"_s);
    QVERIFY(m_emulator.requests().isEmpty());

    // count 1 uses the drop up on a single request, so it cannot answer for the hanging case that
    // follows on the same path.
    m_emulator.addFault({ { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/sessions"_s } } },
        { u"drop"_s, u"before_response"_s }, { u"count"_s, 1 } });
    const auto dropped = appFailureOf(clientFor(u"anna.schmidt"_s).list());
    QVERIFY(dropped);
    QCOMPARE(dropped->type, u"MeetingNetworkException"_s);
    QCOMPARE(dropped->message, u"Die Appliance war nicht erreichbar: Verbindung abgerissen"_s);

    m_emulator.addFault({ { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/sessions"_s } } },
        { u"delay"_s, QJsonObject { { u"headers"_s, u"hang"_s } } } });
    // The second constructor argument shortens the timeout to one second; the hanging answer would
    // otherwise hold the test for the client's default. The same value appears in the expected
    // message as "1s".
    const auto slow
        = appFailureOf(SessionsClient(connectionFor(u"anna.schmidt"_s), std::chrono::seconds(1)).list());
    QVERIFY(slow);
    QCOMPARE(slow->type, u"MeetingNetworkException"_s);
    QCOMPARE(slow->message, u"Die Appliance war nicht erreichbar: Zeitueberschreitung nach 1s"_s);
}

// The guiless main creates a QCoreApplication, which is enough for network and event loop and
// needs no display. The moc include below is required because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestSessionsClient)
#include "test_sessions_client.moc"
