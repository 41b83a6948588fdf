// ProjectsClient and the project deletion cascade against the appliance emulator over pinned TLS:
// every operation, paging through a project's meetings, what goes on the wire, and the guard.
#include "knowledge/projects_client.h"
#include "meetings/meeting_exception.h"
#include "meetings/sessions_client.h"
#include "rights/rights_client.h"
#include "status/reachability.h"
#include "support/coro_test.h"
#include "support/emulator.h"
#include "transport/io_request_log.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix::knowledge;
using mebrix::testing::appFailureOf;
using mebrix::testing::Emulator;
using mebrix::testing::run;
using mebrix::transport::PinnedConnection;

// Runs the clients against one emulator that is started once for all tests. init() brings it back
// to its starting state before each test and each data row. A test then sets up projects and
// meetings, adds faults where the device should answer in a special way, calls the client and
// compares both the result and the requests the emulator recorded. User names matter, since the
// emulator's answers depend on whose token a connection carries.
class TestProjectsEmulator : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void createReadUpdateList();
    void blankNameSendsNothing();
    void membersAndRoles();
    void refusals_data();
    void refusals();
    void unreachableIsPlain();
    void idStaysOneSegment();
    void allSessionsPages();
    void allSessionsStopsAfterTwentyPages();
    void cascade();
    void cascadeStopsAtTheDevicesRule();

private:
    PinnedConnection connectionFor(const QString& user);
    // Each call makes a client with its own connection, so one test can act as several users side
    // by side.
    ProjectsClient clientFor(const QString& user) { return ProjectsClient(connectionFor(user)); }
    Project newProject(const QString& name);
    QStringList addMeetings(const QString& projectId, int count, const QString& prefix);
    QJsonObject lastRequest();
    QJsonArray requestsTo(const QString& path);

    // Holds the request log. As a member it exists for the whole run, as does the log set in
    // initTestCase().
    QTemporaryDir m_logDir;
    Emulator m_emulator;
};

void TestProjectsEmulator::initTestCase()
{
    // When this fails, Qt Test runs none of the test functions, since all of them need the
    // emulator.
    QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error()));
    mebrix::transport::RequestLog::setInstance(
        std::make_unique<mebrix::transport::IoRequestLog>(m_logDir.path()));
}

void TestProjectsEmulator::init()
{
    m_emulator.reset();
    // Several tests compare the full list of recorded requests, so those of earlier tests must be
    // gone.
    m_emulator.clearRecords();
    // One instance serves the whole process, so its state would otherwise carry over from test to
    // test.
    mebrix::status::Reachability::instance().resetForTesting();
}

// Address, port, name, fingerprint and token, in that order. Only the token depends on the user;
// the rest describes the emulator.
PinnedConnection TestProjectsEmulator::connectionFor(const QString& user)
{
    return { u"127.0.0.1"_s, m_emulator.port(), m_emulator.name(), m_emulator.fingerprint(),
        m_emulator.tokenFor(user) };
}

// Created by anna.schmidt, who thereby becomes the project's only lead, as membersAndRoles()
// checks. Tests that manage the project therefore act as her.
Project TestProjectsEmulator::newProject(const QString& name)
{
    return run(clientFor(u"anna.schmidt"_s).create(std::nullopt, QString(), name));
}

// Has the emulator make many meetings with one control request, which is much quicker than
// creating them singly. The ids are not read from the reply but built by the same rule, so this
// method has to follow the emulator's numbering.
QStringList TestProjectsEmulator::addMeetings(const QString& projectId, int count, const QString& prefix)
{
    const auto reply = m_emulator.control("POST", u"/content/bulk"_s,
        QJsonObject { { u"count"_s, count }, { u"prefix"_s, prefix }, { u"project_id"_s, projectId },
            { u"owner"_s, u"anna.schmidt"_s }, { u"segments"_s, 8 } });
    // Just a warning, since QVERIFY cannot leave a method that returns a value. The tests then
    // fail on their own checks, and this line tells why.
    if (reply.status != 201)
        qWarning() << "bulk:" << reply.body;
    QStringList ids;
    // Counting starts at 1 and is padded to five digits: the prefix "weg" and a count of 3 give
    // weg-00001 to weg-00003.
    for (int i = 1; i <= count; ++i)
        ids.append(prefix + u'-' + QString::number(i).rightJustified(5, u'0'));
    return ids;
}

// With no request recorded it gives an empty object, so a comparison fails with an empty text
// instead of the test crashing.
QJsonObject TestProjectsEmulator::lastRequest()
{
    const QJsonArray requests = m_emulator.requests(1);
    return requests.isEmpty() ? QJsonObject() : requests.last().toObject();
}

// The path has to match exactly. The query is a separate field of the record, so all pages of one
// list are found under the same path.
QJsonArray TestProjectsEmulator::requestsTo(const QString& path)
{
    QJsonArray out;
    for (const QJsonValue& request : m_emulator.requests()) {
        if (request.toObject().value(u"path"_s).toString() == path)
            out.append(request);
    }
    return out;
}

void TestProjectsEmulator::createReadUpdateList()
{
    const ProjectsClient client = clientFor(u"anna.schmidt"_s);
    // 233 characters: without the blanks 230 remain, and the cut leaves 200. Blanks that counted
    // towards the limit would give a shorter name.
    const QString longName = u"  "_s + QString(230, u'P') + u" "_s;
    const Project created = run(client.create(std::nullopt, u"  Kunden im Norden  "_s, longName));
    QCOMPARE(created.name, QString(200, u'P'));
    QCOMPARE(created.description, u"Kunden im Norden"_s);
    // The request carries null for the colour, and the project comes back with the default.
    QCOMPARE(created.color, u"#7877C6"_s);
    // Compares the body as text, so the order of the keys and the missing blanks count too.
    QCOMPARE(lastRequest().value(u"body"_s).toString(),
        uR"({"name":")"_s + QString(200, u'P') + uR"(","description":"Kunden im Norden","color":null})"_s);

    // The arguments after the id are colour, description, name. The new name has a letter outside
    // ASCII and the colour has an alpha value, so both are checked on the way there and back.
    const Project updated
        = run(client.update(created.id, u"#80112233"_s, QString(), u"Vertrieb Küste Ost"_s));
    QCOMPARE(updated.name, u"Vertrieb Küste Ost"_s);
    QCOMPARE(projectColorOrNull(updated), std::optional<QRgb>(0x80112233u));
    QCOMPARE(lastRequest().value(u"method"_s).toString(), u"PATCH"_s);
    QCOMPARE(lastRequest().value(u"path"_s).toString(), u"/api/v1/projects/"_s + created.id);

    QCOMPARE(run(client.get(created.id)), updated);
    const ProjectPage page = run(client.list());
    QVERIFY(std::any_of(
        page.projects.begin(), page.projects.end(), [&](const Project& p) { return p.id == created.id; }));

    // Answers the next request for this project with success but only an id. A project needs a
    // creation time as well, so the client must report a failure and not return a half-filled
    // project. With a count of 1 the requests after it get the normal answer again.
    m_emulator.addFault(QJsonObject {
        { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/projects/"_s + created.id } } }, { u"count"_s, 1 },
        { u"respond"_s,
            QJsonObject { { u"status"_s, 200 }, { u"json"_s, QJsonObject { { u"id"_s, created.id } } } } } });
    const auto notAProject = appFailureOf(client.get(created.id));
    QVERIFY(notAProject);
    QCOMPARE(notAProject->type, u"MeetingException"_s);
    QCOMPARE(notAProject->message, u"Die Antwort war kein Projekt."_s);

    run(client.deleteProject(created.id));
    QCOMPARE(lastRequest().value(u"method"_s).toString(), u"DELETE"_s);
    // The text speaks of a meeting although a project is gone, since projects share the exception
    // and its wording with meetings.
    const auto gone = appFailureOf(client.get(created.id));
    QVERIFY(gone);
    QCOMPARE(gone->type, u"MeetingNotFoundException"_s);
    QCOMPARE(gone->message, u"Dieses Meeting gibt es nicht mehr."_s);
}

void TestProjectsEmulator::blankNameSendsNothing()
{
    const ProjectsClient client = clientFor(u"anna.schmidt"_s);
    // The last check is that nothing was sent, so the record has to be empty at this point.
    m_emulator.clearRecords();
    // The name is checked while the body is built, before any request. The failure still arrives
    // through the task, where appFailureOf() picks it up.
    const auto created = appFailureOf(client.create(std::nullopt, u"x"_s, u"   "_s));
    QVERIFY(created);
    QCOMPARE(created->message, u"Ein Projektname darf nicht leer sein."_s);
    const auto updated = appFailureOf(client.update(u"p"_s, std::nullopt, u"x"_s, QString()));
    QVERIFY(updated);
    QCOMPARE(updated->message, u"Ein Projektname darf nicht leer sein."_s);
    QVERIFY(m_emulator.requests().isEmpty());
}

void TestProjectsEmulator::membersAndRoles()
{
    const Project project = newProject(u"Mitgliedschaft"_s);
    const ProjectsClient anna = clientFor(u"anna.schmidt"_s);
    // mayManage() and includes() compare with the rights of an account, so these are fetched from
    // the device for both users.
    const auto me = run(mebrix::rights::RightsClient(connectionFor(u"anna.schmidt"_s)).me());
    const auto james = run(mebrix::rights::RightsClient(connectionFor(u"james.walker"_s)).me());

    ProjectMembership members = run(anna.members(project.id));
    QVERIFY(members.mayManage(me));
    // Whoever creates the project is its first and only lead.
    QCOMPARE(members.leadCount(), 1);
    QVERIFY(std::any_of(members.oversight.begin(), members.oversight.end(),
        [](const auto& holder) { return holder.username == u"sophie.mueller"_s; }));

    // The role comes before the user name in the call, but after it in the body.
    run(anna.addMember(project.id, u"member"_s, u"james.walker"_s));
    QCOMPARE(lastRequest().value(u"body"_s).toString(), uR"({"username":"james.walker","role":"member"})"_s);
    members = run(anna.members(project.id));
    QVERIFY(members.includes(james) && !members.mayManage(james));
    // The check above has shown that james is in the list, so the search finds him and the result
    // may be used directly. His id is needed because changing and removing a member go by id,
    // while adding goes by user name.
    const QString jamesId
        = std::find_if(members.members.begin(), members.members.end(), [](const ProjectMember& m) {
              return m.username == u"james.walker"_s;
          })->id;

    run(anna.setMemberRole(project.id, jamesId, u"lead"_s));
    QCOMPARE(lastRequest().value(u"path"_s).toString(),
        u"/api/v1/projects/"_s + project.id + u"/members/"_s + jamesId);
    QCOMPARE(lastRequest().value(u"body"_s).toString(), uR"({"role":"lead"})"_s);
    members = run(anna.members(project.id));
    // The same account that was only a member before may now manage the project, so the right
    // follows the role in the list.
    QVERIFY(members.mayManage(james));
    QCOMPARE(members.leadCount(), 2);

    run(anna.removeMember(project.id, jamesId));
    QCOMPARE(lastRequest().value(u"method"_s).toString(), u"DELETE"_s);
    QVERIFY(!run(anna.members(project.id)).includes(james));

    // Appointing a lead is the administration's; a project lead may not.
    const auto notAdmin = appFailureOf(anna.appointManager(project.id, u"marie.keller"_s));
    QVERIFY(notAdmin);
    QCOMPARE(notAdmin->type, u"MeetingForbiddenException"_s);
    QCOMPARE(notAdmin->message, u"Nur die Geräteverwaltung darf eine Projektleitung benennen."_s);
    // The same call succeeds with an account from the administration. With james gone the count
    // was back to one lead, and marie makes it two.
    run(clientFor(u"lukas.becker"_s).appointManager(project.id, u"marie.keller"_s));
    QCOMPARE(lastRequest().value(u"body"_s).toString(), uR"({"username":"marie.keller"})"_s);
    QCOMPARE(run(anna.members(project.id)).leadCount(), 2);
}

// Each row is a status from the device and the exception it must turn into. Statuses without a
// type of their own end up as the plain MeetingException, shown here with 500.
void TestProjectsEmulator::refusals_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("type");
    QTest::newRow("403") << 403 << u"MeetingForbiddenException"_s;
    QTest::newRow("404") << 404 << u"MeetingNotFoundException"_s;
    QTest::newRow("409") << 409 << u"MeetingRuleException"_s;
    QTest::newRow("500") << 500 << u"MeetingException"_s;
}

void TestProjectsEmulator::refusals()
{
    QFETCH(int, status);
    QFETCH(QString, type);
    // The path has no id, so the fault hits the list request, and only the next one.
    m_emulator.addFault(
        QJsonObject { { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/projects"_s } } }, { u"count"_s, 1 },
            { u"respond"_s,
                QJsonObject { { u"status"_s, status },
                    { u"json"_s, QJsonObject { { u"detail"_s, u"Nein."_s } } } } } });
    const auto failure = appFailureOf(clientFor(u"anna.schmidt"_s).list());
    QVERIFY(failure);
    QCOMPARE(failure->type, type);
    // For these two the device's own reason is shown to the user, as it explains why it refused.
    // With 500 the text just has to name the status.
    if (status == 403 || status == 409)
        QCOMPARE(failure->message, u"Nein."_s);
    if (status == 500)
        QVERIFY(failure->message.contains(u"500"_s));
}

void TestProjectsEmulator::unreachableIsPlain()
{
    PinnedConnection nowhere = connectionFor(u"anna.schmidt"_s);
    // All else stays valid, so the failure comes from the connection alone; no appliance is
    // expected to answer on port 1.
    nowhere.port = 1;
    const auto failure = appFailureOf(ProjectsClient(nowhere).list());
    QVERIFY(failure);
    QCOMPARE(failure->type, u"MeetingException"_s);
    QCOMPARE(failure->message, u"Die Appliance war nicht erreichbar: Verbindung abgerissen"_s);
}

void TestProjectsEmulator::idStaysOneSegment()
{
    const ProjectsClient client = clientFor(u"anna.schmidt"_s);
    // Unencoded, "../projects" would climb to the project list and read as a project list.
    const auto failure = appFailureOf(client.get(u"x/../../projects"_s));
    QVERIFY(failure);
    QCOMPARE(failure->type, u"MeetingNotFoundException"_s);
    QCOMPARE(lastRequest().value(u"path"_s).toString(), u"/api/v1/projects/x%2F..%2F..%2Fprojects"_s);
    // An id made only of dots needs its dots encoded as well, because a plain ".." is a step
    // upwards in a path. In the id above the dots could stay, since the encoded slashes already
    // keep it in one segment. The member id is encoded in the same way: "a/b" becomes "a%2Fb".
    QVERIFY(appFailureOf(client.removeMember(u".."_s, u"a/b"_s)));
    QCOMPARE(lastRequest().value(u"path"_s).toString(), u"/api/v1/projects/%2E%2E/members/a%2Fb"_s);
}

void TestProjectsEmulator::allSessionsPages()
{
    const Project project = newProject(u"Viele Meetings"_s);
    // Pages hold 200 meetings, so 450 need three: 200, 200 and 50.
    addMeetings(project.id, 450, u"viele"_s);
    // Leaves only the paging requests in the record.
    m_emulator.clearRecords();
    const auto page = run(clientFor(u"anna.schmidt"_s).allSessions(project.id));
    QCOMPARE(page.meetings.size(), 450);
    QCOMPARE(page.total, 450);
    // A set drops duplicates, so 450 ids here prove that the pages neither overlap nor repeat,
    // which the size of the list alone would not show.
    QSet<QString> ids;
    for (const auto& meeting : page.meetings)
        ids.insert(meeting.id);
    QCOMPARE(ids.size(), 450);
    const QJsonArray requests = requestsTo(u"/api/v1/projects/"_s + project.id + u"/sessions"_s);
    QStringList queries;
    for (const QJsonValue& request : requests)
        queries.append(request.toObject().value(u"query"_s).toString());
    // The offset grows by the page size. After the third page all 450 are there, so no fourth
    // request at offset 600 is made.
    QCOMPARE(queries,
        (QStringList { u"limit=200&offset=0"_s, u"limit=200&offset=200"_s, u"limit=200&offset=400"_s }));
}

void TestProjectsEmulator::allSessionsStopsAfterTwentyPages()
{
    // A device that keeps answering full pages of the same meetings, with a huge total.
    QJsonArray sessions;
    // 200 entries fill a page exactly, so no short page tells the client to stop.
    for (int i = 0; i < 200; ++i)
        sessions.append(QJsonObject {
            { u"id"_s, u"m"_s + QString::number(i) }, { u"created_at"_s, u"2025-03-01T10:00:00Z"_s } });
    // Without a count the fault stays in force for every request, as the twenty pages below need.
    m_emulator.addFault(
        QJsonObject { { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/projects/endlos/sessions"_s } } },
            { u"respond"_s,
                QJsonObject { { u"status"_s, 200 },
                    { u"json"_s, QJsonObject { { u"sessions"_s, sessions }, { u"total"_s, 100000 } } } } } });
    const auto page = run(clientFor(u"anna.schmidt"_s).allSessions(u"endlos"_s));
    // 20 pages of 200 make 4000, although just 200 different ids are among them: repeated meetings
    // are neither merged nor taken as a reason to stop. The limit on pages alone ends the loop
    // here.
    QCOMPARE(page.meetings.size(), 4000);
    QCOMPARE(page.total, 100000);
    QCOMPARE(requestsTo(u"/api/v1/projects/endlos/sessions"_s).size(), 20);
    // 4000 of 100000 were fetched, so callers must be able to tell that the list is not complete.
    QVERIFY(page.truncated());
}

void TestProjectsEmulator::cascade()
{
    const Project project = newProject(u"Aufräumen"_s);
    const QStringList ids = addMeetings(project.id, 3, u"weg"_s);
    const mebrix::meetings::SessionsClient sessions(connectionFor(u"anna.schmidt"_s));
    run(sessions.deleteMeeting(ids[1])); // already gone when the cascade comes
    // Also removes the deletion just made, so that the list of calls below holds the cascade's
    // requests only.
    m_emulator.clearRecords();
    const CascadeOutcome outcome
        = run(deleteProjectWithSessions(clientFor(u"anna.schmidt"_s), sessions, project.id, ids));
    QVERIFY(outcome.succeeded());
    // The meeting deleted beforehand answers with 404 and still counts, since the aim of having it
    // gone is met.
    QCOMPARE(outcome.meetingsDeleted, 3);
    QCOMPARE(outcome.meetingsTotal, 3);
    QStringList calls;
    for (const QJsonValue& request : m_emulator.requests())
        calls.append(request.toObject().value(u"method"_s).toString() + u' '
            + request.toObject().value(u"path"_s).toString());
    // Meetings go one after the other in the given order, and the project last. The second
    // deletion is sent even though that meeting no longer exists.
    QCOMPARE(calls,
        (QStringList { u"DELETE /api/v1/sessions/"_s + ids[0], u"DELETE /api/v1/sessions/"_s + ids[1],
            u"DELETE /api/v1/sessions/"_s + ids[2], u"DELETE /api/v1/projects/"_s + project.id }));
    QVERIFY(appFailureOf(clientFor(u"anna.schmidt"_s).get(project.id)));
}

void TestProjectsEmulator::cascadeStopsAtTheDevicesRule()
{
    const Project project = newProject(u"Bleibt"_s);
    const QStringList ids = addMeetings(project.id, 3, u"bleibt"_s);
    // Matches the method as well as the path, so only the deletion of the project is refused. The
    // deletions of the meetings use other paths and go through.
    m_emulator.addFault(QJsonObject { { u"match"_s,
                                          QJsonObject { { u"path"_s, u"/api/v1/projects/"_s + project.id },
                                              { u"method"_s, u"DELETE"_s } } },
        { u"count"_s, 1 },
        { u"respond"_s,
            QJsonObject { { u"status"_s, 409 },
                { u"json"_s, QJsonObject { { u"detail"_s, u"Das Projekt ist gesperrt."_s } } } } } });
    const mebrix::meetings::SessionsClient sessions(connectionFor(u"anna.schmidt"_s));
    const CascadeOutcome outcome
        = run(deleteProjectWithSessions(clientFor(u"anna.schmidt"_s), sessions, project.id, ids));
    // By the time the project refuses, its meetings are already deleted, and the outcome reports
    // both. A caller must therefore not read a refusal as nothing having changed.
    QCOMPARE(outcome.meetingsDeleted, 3);
    QVERIFY(!outcome.projectDeleted);
    QCOMPARE(outcome.failureType(), u"MeetingRuleException"_s);
    // The device's own reason comes through the cascade unchanged.
    QCOMPARE(outcome.failureMessage(), u"Das Projekt ist gesperrt."_s);
    // Reading the project again shows that it is still on the device, not just reported as kept.
    QCOMPARE(run(clientFor(u"anna.schmidt"_s).get(project.id)).name, u"Bleibt"_s);
}

QTEST_GUILESS_MAIN(TestProjectsEmulator)
#include "test_projects_emulator.moc"
