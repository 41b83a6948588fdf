// Project records, colours and membership rules, and the cascade that deletes a project with its
// meetings (here with scripted deletions; the same cascade runs against the emulator elsewhere).
#include "knowledge/project.h"
#include "knowledge/project_membership.h"
#include "knowledge/projects_client.h"
#include "meetings/meeting_exception.h"
#include "support/coro_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix::knowledge;
using mebrix::meetings::MeetingException;
using mebrix::meetings::MeetingNotFoundException;
using mebrix::meetings::MeetingRuleException;
using mebrix::testing::run;

using OptionalRgb = std::optional<QRgb>;
// Lets the optional colour pass through QTest::addColumn and QFETCH. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(OptionalRgb)

namespace {

// Lets the tests write JSON with single quotes instead of escaped double ones. Text that is not
// valid JSON comes back as an empty object and raises no error.
QJsonValue js(const char* text)
{
    QByteArray json(text);
    // Every single quote is replaced, also inside values, so test texts must not contain an
    // apostrophe.
    json.replace('\'', '"');
    const QJsonDocument document = QJsonDocument::fromJson(json);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// Sets just the user name, which is enough for the membership checks in this test; the other
// rights keep their defaults.
mebrix::rights::UserRights user(const QString& name)
{
    mebrix::rights::UserRights rights;
    rights.username = name;
    return rights;
}

// A scripted device for the cascade: which meeting deletions fail how, and what was asked.
struct ScriptedDevice {
    // An id that is not listed gives 0 from value(), which means the deletion succeeds.
    QHash<QString, int> failures; // meeting id (or "project") -> status
    QStringList calls;

    // Only 404, 409 and -1 fail; any other number succeeds. As this is a coroutine, the exception
    // is kept in the task and thrown where the cascade awaits it, as it would be with a real
    // request.
    static QCoro::Task<> answer(int status)
    {
        if (status == 404)
            throw MeetingNotFoundException();
        if (status == 409)
            throw MeetingRuleException(u"Das Projekt hat noch offene Aufgaben."_s);
        if (status == -1)
            throw std::runtime_error("not a meeting failure");
        co_return;
    }
    // Runs the real cascade with two scripted deletions. The lambdas point to this object, so it
    // has to live until the task is done; the tests ensure that by waiting in run().
    QCoro::Task<CascadeOutcome> cascade(QStringList ids)
    {
        return deleteProjectWithSessions(
            [this] {
                // Noted before the answer is made, so that calls also lists deletions that fail.
                calls.append(u"project"_s);
                return answer(failures.value(u"project"_s));
            },
            [this](QString id) {
                calls.append(id);
                return answer(failures.value(id));
            },
            std::move(ids));
    }
};

} // namespace

// Checks parsing, colour and membership rules and request bodies on plain values, with no device
// behind them. The cascade is driven through ScriptedDevice, which decides how each deletion ends
// and records the order of the calls.
class TestProjectRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void projects()
    {
        // Six entries, of which two survive. p3 has no creation time, the time of p4 cannot be
        // read, the fifth has an empty id and the sixth is no object. Bad entries are left out one
        // by one without spoiling the page.
        const ProjectPage page = ProjectPage::parse(
            js("{'total': 9, 'projects': ["
               " {'id': 'p1', 'name': '  Vertrieb ', 'description': ' Kunden ', 'color': ' #112233 ',"
               "  'session_count': 4.7, 'created_at': '2025-01-01T10:00:00Z'},"
               " {'id': 'p2', 'name': '   ', 'created_at': '2025-01-01T10:00:00+02:00'},"
               " {'id': 'p3', 'name': 'ohne Zeit'}, {'id': 'p4', 'created_at': 'gestern'},"
               " {'id': '', 'created_at': '2025-01-01T10:00:00Z'}, 'kein Objekt']}"));
        QCOMPARE(page.projects.size(), 2);
        const Project& first = page.projects[0];
        QCOMPARE(first.name, u"Vertrieb"_s);
        QCOMPARE(first.description, u"Kunden"_s);
        QCOMPARE(first.color, u"#112233"_s);
        // 4.7 is cut to 4, not rounded to 5.
        QCOMPARE(first.sessionCount, 4);
        const Project& second = page.projects[1];
        // A name made of blanks is replaced by the id, and a missing colour by the default.
        QCOMPARE(second.name, u"p2"_s);
        QCOMPARE(second.color, u"#7877C6"_s);
        QCOMPARE(second.description, QString());
        // A missing count stays unknown and does not become 0.
        QVERIFY(!second.sessionCount);
        QVERIFY(ProjectPage::parse(js("{'projects': {}}")).projects.isEmpty());
        QVERIFY(ProjectPage::parse(js("[]")).projects.isEmpty());
    }

    // Rows with an empty optional are texts that must be refused. In eight digits the alpha value
    // comes first, as in QRgb; six digits get FF in its place.
    void hexColors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<OptionalRgb>("rgb");
        QTest::newRow("six digits are opaque") << u"#1a2B3c"_s << OptionalRgb(0xFF1A2B3Cu);
        QTest::newRow("eight digits keep alpha") << u"#80112233"_s << OptionalRgb(0x80112233u);
        QTest::newRow("without #, with blanks") << u"  112233 "_s << OptionalRgb(0xFF112233u);
        QTest::newRow("five digits") << u"#12345"_s << OptionalRgb();
        QTest::newRow("seven digits") << u"#1234567"_s << OptionalRgb();
        QTest::newRow("not hex") << u"#12345G"_s << OptionalRgb();
        // Six characters after the #, so a check of the length alone would let it pass.
        QTest::newRow("sign inside") << u"#+12345"_s << OptionalRgb();
        QTest::newRow("two #") << u"##123456"_s << OptionalRgb();
        // Unicode counts these as digits too, but only the ASCII ones are accepted.
        QTest::newRow("fullwidth digits") << u"#１２３４５６"_s << OptionalRgb();
        QTest::newRow("empty") << QString() << OptionalRgb();
    }
    void hexColors()
    {
        QFETCH(QString, text);
        QFETCH(OptionalRgb, rgb);
        QCOMPARE(parseHexColor(text), rgb);
    }

    void membership()
    {
        // Of eight members five stay: two entries have no usable id and the last has no user name.
        // The rest cover the roles: a manager, a plain member, one with no role, a lead and one
        // with an unknown role.
        const ProjectMembership members = ProjectMembership::parse(
            js("{'members': [{'id': 7, 'username': 'anna', 'role': 'manager', 'display_name': ' Anna '},"
               " {'id': 'm2', 'username': 'ben', 'role': 'member'}, {'id': 'm3', 'username': 'cem'},"
               " {'id': 'm4', 'username': 'dora', 'role': 'lead'}, {'id': 'm5', 'username': 'eva', 'role': "
               "'gast'},"
               " {'username': 'no id'}, {'id': null, 'username': 'null id'}, {'id': 'x'}],"
               " 'oversight': [{'id': 'u9', 'username': 'olga'}, {'username': 'no id'}]}"));
        QCOMPARE(members.members.size(), 5);
        // A number as id becomes text.
        QCOMPARE(members.members[0].id, u"7"_s);
        QVERIFY(members.members[0].isLead());
        QCOMPARE(members.members[0].shownName(), u"Anna"_s);
        // A missing role counts as "member", while an unknown one is kept as it came.
        QCOMPARE(members.members[2].role, u"member"_s);
        QCOMPARE(members.members[4].role, u"gast"_s);
        // Anna as manager and dora as lead: both roles count.
        QCOMPARE(members.leadCount(), 2);
        QCOMPARE(members.oversight.size(), 1);
        QVERIFY(members.mayManage(user(u"anna"_s)));
        QVERIFY(members.includes(user(u"ben"_s)));
        QVERIFY(!members.mayManage(user(u"ben"_s)));
        QVERIFY(!members.includes(user(u"Anna"_s))); // exact user name
        // Oversight is a list of its own; being on it does not make someone a member.
        QVERIFY(!members.includes(user(u"olga"_s)));
        // A member without a name never matches the not-yet-known account.
        const ProjectMembership nameless
            = ProjectMembership::parse(js("{'members': [{'id': 1, 'username': '', 'role': 'lead'}]}"));
        QVERIFY(!nameless.mayManage(user(QString())));
        QVERIFY(!nameless.includes(user(QString())));
        QVERIFY(ProjectMembership::parse(js("[]")).members.isEmpty());
    }

    void projectBody()
    {
        // The arguments come as colour, description, name, but the body has name, description,
        // colour. No colour is sent as null, while an empty description stays an empty text.
        QCOMPARE(ProjectsClient::projectBody(std::nullopt, u"  Notizen "_s, u"  Vertrieb  "_s),
            QByteArray(R"({"name":"Vertrieb","description":"Notizen","color":null})"));
        QCOMPARE(ProjectsClient::projectBody(u"#112233"_s, QString(), u"P"_s),
            QByteArray(R"({"name":"P","description":"","color":"#112233"})"));
        const QByteArray longName = ProjectsClient::projectBody(std::nullopt, {}, QString(250, u'x'));
        // 250 characters are cut to 200. The quotes on both sides make the check exact, since a
        // longer run of x would not match.
        QVERIFY(longName.contains('"' + QByteArray(200, 'x') + '"'));
        // A cut never splits a character made of two UTF-16 units.
        const QString emoji = QString(199, u'x') + u"😀"_s;
        const QByteArray cut = ProjectsClient::projectBody(std::nullopt, {}, emoji);
        QVERIFY(cut.contains('"' + QByteArray(199, 'x') + '"'));
        // Set only when the exception also carries the expected text, so a missing exception and a
        // wrong message both fail the check below.
        bool refused = false;
        try {
            ProjectsClient::projectBody(std::nullopt, {}, u"   "_s);
        } catch (const MeetingException& e) {
            refused = e.message() == u"Ein Projektname darf nicht leer sein."_s;
        }
        QVERIFY(refused);
    }

    void cascade_data()
    {
        QTest::addColumn<QStringList>("failing"); // "id=status"
        QTest::addColumn<int>("deleted");
        QTest::addColumn<bool>("projectDeleted");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("calls");
        // The order the cascade must keep: the meetings as given, the project last.
        const QStringList all { u"m1"_s, u"m2"_s, u"m3"_s, u"project"_s };
        QTest::newRow("all gone") << QStringList {} << 3 << true << QString() << all;
        // A meeting that is already gone counts as deleted, so the result is still 3 and the
        // cascade goes on.
        QTest::newRow("second already gone") << QStringList { u"m2=404"_s } << 3 << true << QString() << all;
        QTest::newRow("project refuses") << QStringList { u"project=409"_s } << 3 << false
                                         << u"Das Projekt hat noch offene Aufgaben."_s << all;
        // The first refusal ends the cascade: m1 is deleted, m2 refuses, and neither m3 nor the
        // project is asked.
        QTest::newRow("a meeting refuses")
            << QStringList { u"m2=409"_s } << 1 << false << u"Das Projekt hat noch offene Aufgaben."_s
            << QStringList { u"m1"_s, u"m2"_s };
    }
    void cascade()
    {
        QFETCH(QStringList, failing);
        QFETCH(int, deleted);
        QFETCH(bool, projectDeleted);
        QFETCH(QString, failure);
        QFETCH(QStringList, calls);
        ScriptedDevice device;
        // "m2=409" becomes the entry m2 with status 409.
        for (const QString& rule : failing)
            device.failures.insert(rule.section(u'=', 0, 0), rule.section(u'=', 1).toInt());
        const CascadeOutcome outcome = run(device.cascade({ u"m1"_s, u"m2"_s, u"m3"_s }));
        QCOMPARE(outcome.meetingsDeleted, deleted);
        // The total is the number of meetings given, also when the cascade stopped early.
        QCOMPARE(outcome.meetingsTotal, 3);
        QCOMPARE(outcome.projectDeleted, projectDeleted);
        // Success has no message; it is turned into an empty text to match the empty column.
        QCOMPARE(outcome.failureMessage().value_or(QString()), failure);
        QCOMPARE(device.calls, calls);
    }

    void cascadeLetsOtherFailuresThrough()
    {
        ScriptedDevice device;
        device.failures.insert(u"m1"_s, -1);
        // A failure that is not a meeting exception is not put into the outcome but reaches the
        // caller.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, run(device.cascade({ u"m1"_s })));
        // Nothing to delete: the project goes alone.
        ScriptedDevice empty;
        const CascadeOutcome outcome = run(empty.cascade({}));
        QVERIFY(outcome.succeeded());
        QCOMPARE(empty.calls, QStringList { u"project"_s });
    }
};

QTEST_GUILESS_MAIN(TestProjectRecords)
#include "test_project_records.moc"
