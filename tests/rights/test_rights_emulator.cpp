// RightsClient and AdminClient against the appliance emulator over pinned TLS: every operation,
// what goes on the wire (from the emulator's request record), and the guards' mapping of the
// device's real refusals.
#include "meetings/meeting_exception.h"
#include "pairing/sign_in.h"
#include "rights/admin_client.h"
#include "rights/rights_client.h"
#include "status/reachability.h"
#include "support/coro_test.h"
#include "support/emulator.h"
#include "transport/auth_exception.h"
#include "transport/io_request_log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix::rights;
using mebrix::meetings::MeetingException;
using mebrix::testing::appFailureOf;
using mebrix::testing::Emulator;
using mebrix::testing::failureOf;
using mebrix::testing::run;
using mebrix::transport::PinnedConnection;

// Runs both clients against one emulator and compares the parsed result as well as the request the
// emulator recorded. The emulator starts once for the whole run; init resets it before each test
// function and each data row, so a test may change accounts and groups without affecting the next.
// connectionFor supplies a pinned connection with a user's token, respondOnce plants one canned
// answer ahead of the emulator's own, and lastRequest reads back what arrived. Since lastRequest
// shows the latest request, it has to be checked before another call is made.
class TestRightsEmulator : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void meReadsTheAccount();
    void meFailures();
    void updateMeSendsOnlyGivenKeys();
    void updateMeRefusals_data();
    void updateMeRefusals();
    void changePassword();
    void selectableUsers();
    void usersAndStartPasswords();
    void blankNamesSendNothing();
    void activationAndRoles();
    void groupsAndRights();
    void projectsOversightAndAudit();
    void administrationRefusals_data();
    void administrationRefusals();
    void idsStayOneSegment_data();
    void idsStayOneSegment();
    void factoryReset();

private:
    PinnedConnection connectionFor(const QString& user);
    QJsonObject lastRequest();
    void respondOnce(const QString& method, const QString& path, int status, const QJsonValue& json);

    // Receives the request log of the whole run and is removed together with the test object.
    QTemporaryDir m_logDir;
    Emulator m_emulator;
};

void TestRightsEmulator::initTestCase()
{
    // When this fails, Qt Test runs none of the test functions, so they need not check for a
    // running emulator.
    QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error()));
    mebrix::transport::RequestLog::setInstance(
        std::make_unique<mebrix::transport::IoRequestLog>(m_logDir.path()));
}

void TestRightsEmulator::init()
{
    m_emulator.reset();
    m_emulator.clearRecords();
    // Reachability is shared by the whole process, so what one test leaves there, such as the dead
    // port in meFailures, must not reach the next.
    mebrix::status::Reachability::instance().resetForTesting();
}

PinnedConnection TestRightsEmulator::connectionFor(const QString& user)
{
    // The failure tests copy this working connection and spoil a single field, so the failure can
    // be put down to that field.
    return { u"127.0.0.1"_s, m_emulator.port(), m_emulator.name(), m_emulator.fingerprint(),
        m_emulator.tokenFor(user) };
}

QJsonObject TestRightsEmulator::lastRequest()
{
    // Without a record the result is an empty object, and comparisons then fail on an empty
    // string.
    const QJsonArray requests = m_emulator.requests(1);
    return requests.isEmpty() ? QJsonObject() : requests.last().toObject();
}

void TestRightsEmulator::respondOnce(
    const QString& method, const QString& path, int status, const QJsonValue& json)
{
    // Method and path must both match, and the count of 1 uses the fault up with the first hit.
    // Later calls to the same route get the emulator's real answer again.
    m_emulator.addFault(QJsonObject {
        { u"match"_s, QJsonObject { { u"path"_s, path }, { u"method"_s, method } } }, { u"count"_s, 1 },
        { u"respond"_s, QJsonObject { { u"status"_s, status }, { u"json"_s, json } } } });
}

void TestRightsEmulator::meReadsTheAccount()
{
    // The temporary client lives until the end of the full expression, by which time run has
    // returned the result.
    const UserRights anna = run(RightsClient(connectionFor(u"anna.schmidt"_s)).me());
    QCOMPARE(anna.username, u"anna.schmidt"_s);
    QCOMPARE(anna.shownName(), u"Anna Schmidt"_s);
    QVERIFY(anna.mayRecord() && anna.mayCreateProjects() && !anna.mayManageUsers());
    QVERIFY(anna.id && anna.preferenceCatalog);
    QCOMPARE(lastRequest().value(u"path"_s).toString(), u"/api/v1/auth/me"_s);

    const UserRights admin = run(RightsClient(connectionFor(u"admin"_s)).me());
    // Pure means that the account manages users but has no access to content; sophie.mueller below
    // is the opposite case, with content access through oversight.
    QVERIFY(admin.isPureAdministrator());
    const UserRights sophie = run(RightsClient(connectionFor(u"sophie.mueller"_s)).me());
    QVERIFY(sophie.hasOversight() && sophie.hasContentAccess() && !sophie.mayRecord());

    // An answer that does not read gives the empty record, not a failure.
    respondOnce(u"GET"_s, u"/api/v1/auth/me"_s, 200, QJsonObject { { u"name"_s, u"x"_s } });
    QVERIFY(run(RightsClient(connectionFor(u"anna.schmidt"_s)).me()).isEmpty());
}

void TestRightsEmulator::meFailures()
{
    PinnedConnection stale = connectionFor(u"anna.schmidt"_s);
    // Address and fingerprint stay right, so the TLS connection succeeds and it is the device that
    // refuses the token.
    stale.token = u"abgelaufen"_s;
    const auto rejected = appFailureOf(RightsClient(stale).me());
    QVERIFY(rejected);
    QCOMPARE(rejected->type, u"MeetingException"_s);
    // Compared with the transport exception's own text: the failure changes its type on the way
    // out but keeps the message.
    QCOMPARE(rejected->message, mebrix::transport::AuthTokenRejectedException().message());

    respondOnce(u"GET"_s, u"/api/v1/auth/me"_s, 404, QJsonObject { { u"detail"_s, u"weg"_s } });
    const auto notFound = appFailureOf(RightsClient(connectionFor(u"anna.schmidt"_s)).me());
    QVERIFY(notFound);
    QCOMPARE(notFound->type, u"MeetingException"_s); // plain for the identity call
    // The plain type does not tell a 404 from other failures, so the status has to be in the
    // message.
    QVERIFY(notFound->message.contains(u"404"_s));

    PinnedConnection foreign = connectionFor(u"anna.schmidt"_s);
    foreign.fingerprint = QString(64, u'A');
    const auto pin = appFailureOf(RightsClient(foreign).me());
    QVERIFY(pin);
    // A wrong pin keeps a type of its own, which lets callers tell a foreign device from one that
    // is merely unreachable.
    QCOMPARE(pin->type, u"MeetingPinMismatchException"_s);

    PinnedConnection nowhere = connectionFor(u"anna.schmidt"_s);
    // Nothing is expected to listen on port 1, so the attempt fails before any HTTP answer exists.
    nowhere.port = 1;
    const auto unreachable = appFailureOf(RightsClient(nowhere).me());
    QVERIFY(unreachable);
    QCOMPARE(unreachable->type, u"MeetingException"_s);
    QCOMPARE(unreachable->message, u"Die Appliance war nicht erreichbar: Verbindung abgerissen"_s);
}

void TestRightsEmulator::updateMeSendsOnlyGivenKeys()
{
    const RightsClient client(connectionFor(u"anna.schmidt"_s));
    // The client sends the name with its outer spaces, as the body below shows; the trimmed form
    // comes back in the answer. Fields given as nullopt are left out of the body, not sent as
    // null.
    const Profile profile = run(client.updateMe({ u"  Anna S. "_s, std::nullopt, std::nullopt }));
    QCOMPARE(profile.username, u"anna.schmidt"_s);
    QCOMPARE(profile.displayName, u"Anna S."_s);
    // The avatar was not sent, so it must come back unchanged.
    QCOMPARE(profile.avatar, u"fuchs"_s);
    QCOMPARE(lastRequest().value(u"method"_s).toString(), u"PATCH"_s);
    QCOMPARE(lastRequest().value(u"path"_s).toString(), u"/api/v1/me"_s);
    QCOMPARE(lastRequest().value(u"body"_s).toString(), uR"({"display_name":"  Anna S. "})"_s);

    const Profile themed
        = run(client.updateMe({ std::nullopt, std::nullopt, QJsonObject { { u"theme"_s, u"light"_s } } }));
    QCOMPARE(themed.preferences->value(u"theme"_s).toString(), u"light"_s);
    // Comparing the exact text also proves that no other key went along, which a lookup of the
    // theme alone would miss.
    QCOMPARE(lastRequest().value(u"body"_s).toString(), uR"({"preferences":{"theme":"light"}})"_s);
    // The next identity read carries the change.
    QCOMPARE(run(client.me()).preferences->value(u"theme"_s).toString(), u"light"_s);

    // The answer has status 200 but no username. me() turns such an answer into an empty record,
    // while updateMe must fail, because the caller expects the saved profile.
    respondOnce(u"PATCH"_s, u"/api/v1/me"_s, 200, QJsonObject { { u"display_name"_s, u"x"_s } });
    const auto unusable = appFailureOf(client.updateMe({ u"A"_s, std::nullopt, std::nullopt }));
    QVERIFY(unusable);
    QCOMPARE(unusable->type, u"MeetingException"_s);
    QCOMPARE(unusable->message, u"Antwort ohne verwertbares Profil."_s);
}

// 400 and 409 both count as rule violations whose text is meant for the user. 403 stays plain
// here, unlike in selectableUsers and the administration calls, where it has its own type.
void TestRightsEmulator::updateMeRefusals_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("type");
    QTest::newRow("400") << 400 << u"MeetingRuleException"_s;
    QTest::newRow("409") << 409 << u"MeetingRuleException"_s;
    QTest::newRow("404") << 404 << u"MeetingNotFoundException"_s;
    QTest::newRow("403") << 403 << u"MeetingException"_s;
    QTest::newRow("500") << 500 << u"MeetingException"_s;
}

void TestRightsEmulator::updateMeRefusals()
{
    QFETCH(int, status);
    QFETCH(QString, type);
    respondOnce(u"PATCH"_s, u"/api/v1/me"_s, status, QJsonObject { { u"detail"_s, u"Nicht erlaubt."_s } });
    const auto failure = appFailureOf(
        RightsClient(connectionFor(u"anna.schmidt"_s)).updateMe({ u"Anna"_s, std::nullopt, std::nullopt }));
    QVERIFY(failure);
    QCOMPARE(failure->type, type);
    // The device's wording is required only for rule violations; the other rows check the type
    // alone.
    if (type == u"MeetingRuleException"_s)
        QCOMPARE(failure->message, u"Nicht erlaubt."_s);
}

void TestRightsEmulator::changePassword()
{
    // Asked from the emulator, because the later steps need the password that is valid at this
    // moment.
    const QString password = m_emulator.passwordOf(u"marie.keller"_s);
    const RightsClient client(connectionFor(u"marie.keller"_s));
    // These refusals are caught by their transport type, since changePassword lets them through
    // instead of turning them into meeting failures.
    QVERIFY(failureOf<mebrix::transport::AuthCurrentPasswordWrongException>(
        client.changePassword(u"falsch"_s, u"Neues-Passwort-2026"_s)));
    // The current password is right this time, so the refusal can only concern the new one.
    QVERIFY(failureOf<mebrix::transport::AuthPasswordRejectedException>(
        client.changePassword(password, u"kurz"_s)));
    respondOnce(
        u"POST"_s, u"/api/v1/auth/change-password"_s, 404, QJsonObject { { u"detail"_s, u"Not Found"_s } });
    QVERIFY(failureOf<mebrix::meetings::MeetingNotFoundException>(
        client.changePassword(password, u"Neues-Passwort-2026"_s)));
    // The real change comes last: after it the old password is no longer valid, and the refusals
    // above depend on it.
    QCOMPARE(run(client.changePassword(password, u"Neues-Passwort-2026"_s)).otherSessionsEnded, 0);
    // QJsonObject writes its keys in sorted order, so current_password comes before new_password.
    // The password is inserted as it is, which matches only while it has no characters that JSON
    // escapes.
    QCOMPARE(lastRequest().value(u"body"_s).toString(),
        uR"({"current_password":")"_s + password + uR"(","new_password":"Neues-Passwort-2026"})"_s);
}

void TestRightsEmulator::selectableUsers()
{
    const QList<SelectableUser> people
        = run(RightsClient(connectionFor(u"anna.schmidt"_s)).selectableUsers());
    QStringList names;
    for (const SelectableUser& person : people)
        names.append(person.username);
    QVERIFY2(names.contains(u"james.walker"_s), qPrintable(names.join(u", "_s)));
    // The list is for choosing other people, so the account that asks is not in it.
    QVERIFY(!names.contains(u"anna.schmidt"_s));
    QVERIFY(!names.contains(u"petra.wolf"_s)); // inactive
    QCOMPARE(lastRequest().value(u"path"_s).toString(), u"/api/v1/users/selectable"_s);

    respondOnce(u"GET"_s, u"/api/v1/users/selectable"_s, 403,
        QJsonObject { { u"detail"_s, u"Dieses Konto darf keine Personen auswählen."_s } });
    const auto forbidden = appFailureOf(RightsClient(connectionFor(u"anna.schmidt"_s)).selectableUsers());
    QVERIFY(forbidden);
    // Here a 403 has its own type and keeps the device's text, where updateMe reports the plain
    // type.
    QCOMPARE(forbidden->type, u"MeetingForbiddenException"_s);
    QCOMPARE(forbidden->message, u"Dieses Konto darf keine Personen auswählen."_s);
}

void TestRightsEmulator::usersAndStartPasswords()
{
    const AdminClient admin(connectionFor(u"admin"_s));
    const QList<AdminUser> users = run(admin.users());
    // A lower bound, so additional demo accounts do not break the test.
    QVERIFY(users.size() >= 7);
    const auto petra = std::find_if(
        users.begin(), users.end(), [](const AdminUser& u) { return u.username == u"petra.wolf"_s; });
    // The search result is tested first, so active is not read from the end iterator.
    QVERIFY(petra != users.end() && !petra->active);

    // The client trims the username before sending, as the body below shows; a display name in
    // updateMe goes out untrimmed.
    const StartPassword created = run(admin.createUser(u"  neu.kollege  "_s));
    QCOMPARE(created.username, u"neu.kollege"_s);
    QVERIFY(!created.password.isEmpty());
    QCOMPARE(lastRequest().value(u"body"_s).toString(), uR"({"username":"neu.kollege"})"_s);
    // The start password signs the new account in.
    mebrix::pairing::LoginRequest login { u"127.0.0.1"_s, created.password, m_emulator.fingerprint(),
        m_emulator.port(), m_emulator.name(), std::chrono::seconds(10), created.username };
    QVERIFY(!run(mebrix::pairing::loginDevice(login)).token.isEmpty());

    // Relies on the account created above, so the refusal is the emulator's own and not a planted
    // one.
    const auto taken = appFailureOf(admin.createUser(u"neu.kollege"_s));
    QVERIFY(taken);
    QCOMPARE(taken->type, u"MeetingRuleException"_s);
    QCOMPARE(taken->message, u"Diesen Benutzernamen gibt es schon."_s);

    // Only the id addresses the account. The name is not transmitted, as the path and the empty
    // body below show.
    const StartPassword reset = run(admin.resetPassword(u"u-anna"_s, u"anna.schmidt"_s));
    QCOMPARE(reset.username, u"anna.schmidt"_s);
    QVERIFY(!reset.password.isEmpty() && reset.password != created.password);
    QCOMPARE(lastRequest().value(u"path"_s).toString(), u"/api/v1/admin/users/u-anna/reset-password"_s);
    QCOMPARE(lastRequest().value(u"body_size"_s).toInt(), 0);

    // An answer without the password.
    respondOnce(u"POST"_s, u"/api/v1/admin/users"_s, 201, QJsonObject { { u"id"_s, u"u-x"_s } });
    // Status 201 says that the account was created, so a second createUser is no way to get the
    // password. The hint therefore leads to a reset.
    const auto missing = appFailureOf(admin.createUser(u"noch.einer"_s));
    QVERIFY(missing);
    QCOMPARE(missing->type, u"MeetingException"_s);
    QCOMPARE(missing->message, u"Der Server hat kein Startpasswort mitgeschickt."_s);
    QCOMPARE(missing->hint, u"Setzen Sie das Passwort in der Nutzerliste zurueck."_s);
}

void TestRightsEmulator::blankNamesSendNothing()
{
    const AdminClient admin(connectionFor(u"admin"_s));
    // Cleared once the connection exists, so that requests from the setup cannot spoil the empty
    // record expected at the end.
    m_emulator.clearRecords();
    const auto user = appFailureOf(admin.createUser(u"   "_s));
    QVERIFY(user);
    QCOMPARE(user->message, u"Ein Benutzername darf nicht leer sein."_s);
    // Tabs count as blank just like spaces.
    const auto group = appFailureOf(admin.createGroup(u"\t "_s));
    QVERIFY(group);
    QCOMPARE(group->message, u"Ein Gruppenname darf nicht leer sein."_s);
    // Both names must be refused before anything is sent; a refusal by the device would have left
    // a record.
    QVERIFY(m_emulator.requests().isEmpty());
}

void TestRightsEmulator::activationAndRoles()
{
    const AdminClient admin(connectionFor(u"admin"_s));
    // Fetches the list anew each time, so the checks see the state on the device. That fetch is a
    // request too, which is why each path is checked before find is called.
    auto find = [&](const QString& name) {
        const QList<AdminUser> users = run(admin.users());
        return *std::find_if(
            users.begin(), users.end(), [&](const AdminUser& u) { return u.username == name; });
    };
    run(admin.setActive(u"u-anna"_s, false));
    QCOMPARE(lastRequest().value(u"path"_s).toString(), u"/api/v1/admin/users/u-anna/deactivate"_s);
    QVERIFY(!find(u"anna.schmidt"_s).active);
    run(admin.setActive(u"u-anna"_s, true));
    QCOMPARE(lastRequest().value(u"path"_s).toString(), u"/api/v1/admin/users/u-anna/activate"_s);
    QVERIFY(find(u"anna.schmidt"_s).active);

    // The connection belongs to this same account, which is what makes the device refuse.
    const auto self = appFailureOf(admin.setActive(u"u-admin"_s, false));
    QVERIFY(self);
    QCOMPARE(self->type, u"MeetingRuleException"_s);
    QCOMPARE(self->message, u"Das eigene Konto lässt sich nicht deaktivieren."_s);

    // The group is addressed by name and not by id. Its effect is checked through the right that
    // the account gains and, after the removal, loses again.
    run(admin.addToGroup(u"u-anna"_s, u"aufsicht"_s));
    QCOMPARE(lastRequest().value(u"body"_s).toString(), uR"({"group_name":"aufsicht"})"_s);
    QVERIFY(find(u"anna.schmidt"_s).rights.contains(u"oversight.read"_s));
    run(admin.removeFromGroup(u"u-anna"_s, u"aufsicht"_s));
    QCOMPARE(lastRequest().value(u"method"_s).toString(), u"DELETE"_s);
    QCOMPARE(lastRequest().value(u"path"_s).toString(), u"/api/v1/admin/users/u-anna/groups/aufsicht"_s);
    QVERIFY(!find(u"anna.schmidt"_s).rights.contains(u"oversight.read"_s));
}

void TestRightsEmulator::groupsAndRights()
{
    const AdminClient admin(connectionFor(u"admin"_s));
    AdminGroups groups = run(admin.groups());
    QVERIFY(groups.groups.size() >= 3);
    // Exactly one, because the combined list must not repeat a right that appears in more than one
    // place.
    QCOMPARE(groups.allKnownRights().count(u"oversight.read"_s), 1);
    QVERIFY(!groups.groups.first().deletable);

    run(admin.createGroup(u"  Vertrieb  "_s));
    QCOMPARE(lastRequest().value(u"body"_s).toString(), uR"({"name":"Vertrieb"})"_s);
    // The id of the new group is found by reading the list again and searching for the trimmed
    // name.
    groups = run(admin.groups());
    const auto sales = std::find_if(groups.groups.begin(), groups.groups.end(),
        [](const AdminGroup& g) { return g.name == u"Vertrieb"_s; });
    QVERIFY(sales != groups.groups.end());
    // Copied because it is still needed after the group is gone, for the second deletion below.
    const QString id = sales->id;

    run(admin.grantRight(id, u"projects.create"_s));
    QCOMPARE(lastRequest().value(u"body"_s).toString(), uR"({"right":"projects.create"})"_s);
    run(admin.revokeRight(id, u"projects.create"_s));
    // Granting names the right in the body, while revoking names it as the last segment of the
    // path.
    QCOMPARE(lastRequest().value(u"path"_s).toString(),
        u"/api/v1/admin/groups/"_s + id + u"/rights/projects.create"_s);
    run(admin.deleteGroup(id));
    QCOMPARE(lastRequest().value(u"method"_s).toString(), u"DELETE"_s);

    const auto protectedRole = appFailureOf(admin.deleteGroup(u"g-admin"_s));
    QVERIFY(protectedRole);
    QCOMPARE(protectedRole->type, u"MeetingRuleException"_s);
    QCOMPARE(protectedRole->message, u"Systemrollen lassen sich nicht löschen."_s);
    // The second deletion must find nothing, which shows that the first one took effect.
    const auto gone = appFailureOf(admin.deleteGroup(id));
    QVERIFY(gone);
    QCOMPARE(gone->type, u"MeetingNotFoundException"_s);
}

void TestRightsEmulator::projectsOversightAndAudit()
{
    const AdminClient admin(connectionFor(u"admin"_s));
    for (const AdminProject& project : run(admin.projects()))
        QVERIFY(!project.id.isEmpty() && !project.name.isEmpty());
    QCOMPARE(lastRequest().value(u"path"_s).toString(), u"/api/v1/admin/projects"_s);

    const QList<OversightHolder> holders = run(admin.oversight());
    QVERIFY(holders.contains(OversightHolder { u"sophie.mueller"_s }));

    // These two calls create the audit entries checked below, and their order matters. The log
    // starts with the newest, so the user comes first and the group second.
    run(admin.createGroup(u"Prüfung"_s));
    run(admin.createUser(u"pruefer"_s));
    const AuditPage page = run(admin.audit(0));
    QVERIFY(page.total >= 2);
    QCOMPARE(page.entries.first().action, u"user.create"_s);
    QCOMPARE(page.entries.first().targetLabel, u"pruefer"_s);
    QVERIFY(page.entries.first().at);
    const QJsonObject request = lastRequest();
    QCOMPARE(request.value(u"path"_s).toString(), u"/api/v1/admin/audit"_s);
    // Takes what follows the question mark and splits it at each ampersand; limit has to be the
    // first parameter.
    QCOMPARE(request.value(u"target"_s).toString().section(u'?', 1).split(u'&').first(), u"limit=100"_s);
    // The argument counts entries, not pages: 1 skips just the newest entry and brings
    // group.create to the front. As a page number it would skip a hundred entries.
    QCOMPARE(run(admin.audit(1)).entries.first().action, u"group.create"_s);
}

void TestRightsEmulator::administrationRefusals_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("type");
    QTest::newRow("403") << 403 << u"MeetingForbiddenException"_s;
    QTest::newRow("404") << 404 << u"MeetingNotFoundException"_s;
    QTest::newRow("409") << 409 << u"MeetingRuleException"_s;
    QTest::newRow("500") << 500 << u"MeetingException"_s;
}

void TestRightsEmulator::administrationRefusals()
{
    QFETCH(int, status);
    QFETCH(QString, type);
    // The fault covers only the oversight route and only one request, so the call to users()
    // further down gets a real answer.
    respondOnce(
        u"GET"_s, u"/api/v1/admin/oversight"_s, status, QJsonObject { { u"detail"_s, u"Heute nicht."_s } });
    const auto failure = appFailureOf(AdminClient(connectionFor(u"admin"_s)).oversight());
    QVERIFY(failure);
    QCOMPARE(failure->type, type);
    // For 403 and 409 the device's text must survive. A 500 has to name its status instead, and
    // for 404 only the type is checked.
    if (status == 403 || status == 409)
        QCOMPARE(failure->message, u"Heute nicht."_s);
    if (status == 500)
        QVERIFY(failure->message.contains(u"500"_s));

    // And the device's own refusal: an account without the right to manage users.
    const auto notAdmin = appFailureOf(AdminClient(connectionFor(u"anna.schmidt"_s)).users());
    QVERIFY(notAdmin);
    QCOMPARE(notAdmin->type, u"MeetingForbiddenException"_s);
    QCOMPARE(notAdmin->message, u"Nur Konten mit dem Recht zur Nutzerverwaltung dürfen das."_s);
}

// A slash inside an id must be encoded, or it would start a new segment. Dots are encoded only
// when they form the whole id, since a segment of just ".." means the parent directory; in
// "..%2Fgroups" they can stay.
void TestRightsEmulator::idsStayOneSegment_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("path");
    QTest::newRow("slash and dots") << u"../groups"_s << u"/api/v1/admin/users/..%2Fgroups/reset-password"_s;
    QTest::newRow("dots only") << u".."_s << u"/api/v1/admin/users/%2E%2E/reset-password"_s;
    QTest::newRow("query and fragment") << u"a?b#c"_s << u"/api/v1/admin/users/a%3Fb%23c/reset-password"_s;
}

void TestRightsEmulator::idsStayOneSegment()
{
    QFETCH(QString, id);
    QFETCH(QString, path);
    const auto failure = appFailureOf(AdminClient(connectionFor(u"admin"_s)).resetPassword(id, u"x"_s));
    QVERIFY(failure);
    // The reset route itself answered: no such account.
    QCOMPARE(failure->type, u"MeetingNotFoundException"_s);
    // Compares the path as it arrived, so it would also catch a change made after the client built
    // the address.
    QCOMPARE(lastRequest().value(u"path"_s).toString(), path);
    // A group name and a right are segments too.
    run(AdminClient(connectionFor(u"admin"_s)).revokeRight(u"g-user"_s, id));
    QVERIFY(lastRequest().value(u"path"_s).toString().startsWith(u"/api/v1/admin/groups/g-user/rights/"_s));
    // Seven slashes are the count for /api/v1/admin/groups/g-user/rights/ plus one segment. An
    // unencoded "../groups" would bring an eighth.
    QCOMPARE(lastRequest().value(u"path"_s).toString().count(u'/'), 7);
}

void TestRightsEmulator::factoryReset()
{
    const AdminClient admin(connectionFor(u"lukas.becker"_s));
    // The caller passes only the choice about accounts; the confirmation word in the body is added
    // by the client.
    const FactoryResetResult result = run(admin.factoryReset({ false }));
    QVERIFY(!result.accountsDeleted);
    QVERIFY2(!result.isEmpty(), "the demo content was counted");
    // The counts are a list of name and number pairs, so the entry is searched by name and not by
    // position.
    QVERIFY(std::any_of(result.deleted.begin(), result.deleted.end(),
        [](const auto& entry) { return entry.first == u"sessions"_s && entry.second > 0; }));
    QCOMPARE(lastRequest().value(u"body"_s).toString(), uR"({"confirm":"DELETE","delete_accounts":false})"_s);

    // Nothing left: the second reset counts nothing but its own audit line.
    const FactoryResetResult again = run(admin.factoryReset({ true }));
    QVERIFY(again.accountsDeleted);
    QCOMPARE(lastRequest().value(u"body"_s).toString(), uR"({"confirm":"DELETE","delete_accounts":true})"_s);
    const auto sessions = std::find_if(again.deleted.begin(), again.deleted.end(),
        [](const auto& entry) { return entry.first == u"sessions"_s; });
    // An area with nothing to delete is still listed, with the number 0, so the entry must be
    // there and not merely be absent.
    QVERIFY(sessions != again.deleted.end() && sessions->second == 0);
}

// Runs without a display, as a core application is enough here. The moc output is included below
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestRightsEmulator)
#include "test_rights_emulator.moc"
