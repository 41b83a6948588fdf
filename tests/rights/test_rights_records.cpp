// The tolerant readers of the signed-in account and of the administration's records, and the
// rules derived from them (account types, pure administrators, known rights, reset counts).
#include "json_fixture.h"
#include "rights/admin_groups.h"
#include "rights/admin_job.h"
#include "rights/admin_project.h"
#include "rights/admin_user.h"
#include "rights/audit_page.h"
#include "rights/factory_reset.h"
#include "rights/oversight_holder.h"
#include "rights/profile.h"
#include "rights/rights_client.h"
#include "rights/selectable_user.h"
#include "rights/user_rights.h"

#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;
using namespace mebrix::rights;
using mebrix::testing::js;

// Each test feeds a small JSON fixture, written with single quotes and turned into a JSON value by
// js(), to one reader and checks the record that comes out. Many fixtures carry wrong types or
// leave keys out on purpose: the readers drop or default such parts, and refuse a record only when
// a required key is unusable. The tests share no state.
class TestRightsRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void accountTypes_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("types");
        // Two rights give one type: users.manage leads to administrator, while projects.create
        // adds nothing.
        QTest::newRow("administrator only; projects.create is no core right")
            << u"{'username': 'a', 'rights': ['users.manage', 'projects.create']}"_s
            << QStringList { u"administrator"_s };
        // The rights name oversight first, yet the types come out with mitarbeiter first, so the
        // order of the answer does not matter.
        QTest::newRow("staff and oversight in table order")
            << u"{'username': 'a', 'rights': ['oversight.read', 'recordings.create']}"_s
            << QStringList { u"mitarbeiter"_s, u"aufsicht"_s };
        QTest::newRow("each kind once, unknown rights ignored")
            << u"{'username': 'a', 'rights': ['recordings.create', 'recordings.create', 'x.y']}"_s
            << QStringList { u"mitarbeiter"_s };
        // users.manage alone would give administrator. A present account_types key replaces that
        // derivation, so the empty array stays empty.
        QTest::newRow("given types win, even empty")
            << u"{'username': 'a', 'rights': ['users.manage'], 'account_types': []}"_s << QStringList {};
        QTest::newRow("given types keep only texts")
            << u"{'username': 'a', 'account_types': ['aufsicht', 3, null]}"_s
            << QStringList { u"aufsicht"_s };
        // A key of the wrong type still counts as given: the result is empty and does not fall
        // back to the rights.
        QTest::newRow("given types not an array") << u"{'username': 'a', 'rights': ['users.manage'], "
                                                     "'account_types': 'administrator'}"_s
                                                  << QStringList {};
    }
    void accountTypes()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, types);
        QCOMPARE(UserRights::fromMe(js(answer.toUtf8())).accountTypes, types);
    }

    // A pure administrator holds users.manage and has no content access. Either oversight.read or
    // recordings.create gives that access and so ends the pure state; projects.create does not.
    void rightsChecks_data()
    {
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<bool>("contentAccess");
        QTest::addColumn<bool>("pureAdministrator");
        QTest::newRow("manager alone") << QStringList { u"users.manage"_s } << false << true;
        QTest::newRow("manager with oversight")
            << QStringList { u"users.manage"_s, u"oversight.read"_s } << true << false;
        QTest::newRow("manager who records")
            << QStringList { u"users.manage"_s, u"recordings.create"_s } << true << false;
        QTest::newRow("projects alone is no content")
            << QStringList { u"projects.create"_s } << false << false;
        QTest::newRow("nothing") << QStringList {} << false << false;
    }
    void rightsChecks()
    {
        QFETCH(QStringList, rights);
        QFETCH(bool, contentAccess);
        QFETCH(bool, pureAdministrator);
        // The fields are set directly, so these checks do not depend on how fromMe reads an
        // answer.
        UserRights user;
        user.username = u"u"_s;
        user.rights = rights;
        QCOMPARE(user.hasContentAccess(), contentAccess);
        QCOMPARE(user.isPureAdministrator(), pureAdministrator);
    }

    void meAnswer()
    {
        // Several values are slightly off on purpose: the blanks around the name are trimmed, 12.9
        // is cut to 12, and the number 1 falls out of the avatar choices.
        const UserRights me
            = UserRights::fromMe(js("{'username': 'anna', 'id': 'u1', 'display_name': '  Anna  ',"
                                    " 'password_min_length': 12.9, 'avatar_choices': ['fox', 1],"
                                    " 'preferences': {'theme': 'light'},"
                                    " 'preference_catalog': {'keys': ['theme']},"
                                    " 'groups': ['user'], 'rights': ['recordings.create']}"));
        QCOMPARE(me.username, u"anna"_s);
        QCOMPARE(me.id, u"u1"_s);
        QCOMPARE(me.shownName(), u"Anna"_s);
        QCOMPARE(me.passwordMinLength, 12);
        QCOMPARE(me.avatarChoices, QStringList { u"fox"_s });
        QCOMPARE(me.preferences->value(u"theme"_s).toString(), u"light"_s);
        QVERIFY(me.preferenceCatalog);
        QVERIFY(me.mayRecord());
        QVERIFY(!me.mayCreateProjects());
        // Without a user name the answer is the empty record, whatever else it carries.
        for (const char* broken :
            { "{'rights': ['users.manage']}", "{'username': ''}", "{'username': 5}", "[]" }) {
            // The second broken answer has an empty name, the third a number, the last is no
            // object at all. In the first, users.manage must not survive, so a record without a
            // user never carries rights.
            const UserRights empty = UserRights::fromMe(js(broken));
            QVERIFY2(empty.isEmpty() && empty.rights.isEmpty(), broken);
        }
        // A blank display name shows the user name.
        QCOMPARE(
            UserRights::fromMe(js("{'username': 'anna', 'display_name': '   '}")).shownName(), u"anna"_s);
    }

    void withProfileKeepsWhatTheProfileLacks()
    {
        // This record is the base of both merges below, so withProfile must return a new record
        // and leave this one as it is.
        const UserRights before
            = UserRights::fromMe(js("{'username': 'anna', 'id': 'u1', 'display_name': 'Anna',"
                                    " 'avatar': 'fox', 'avatar_choices': ['fox', 'owl'],"
                                    " 'preferences': {'theme': 'dark'},"
                                    " 'preference_catalog': {'keys': []},"
                                    " 'password_min_length': 10, 'rights': ['users.manage']}"));
        // Only the user name and the display name are given; everything else in the merged record
        // must come from the account, apart from the avatar.
        const auto profile = Profile::tryFrom(js("{'username': 'anna', 'display_name': 'Anna B.'}"));
        QVERIFY(profile);
        const UserRights after = before.withProfile(*profile);
        QCOMPARE(after.id, u"u1"_s);
        QCOMPARE(after.displayName, u"Anna B."_s);
        QCOMPARE(after.avatar, std::nullopt); // the profile's avatar, also when it has none
        // A profile without choices, preferences or an id keeps the account's values. Rights,
        // catalog and minimum password length also remain.
        QCOMPARE(after.avatarChoices, (QStringList { u"fox"_s, u"owl"_s }));
        QCOMPARE(after.preferences->value(u"theme"_s).toString(), u"dark"_s);
        QVERIFY(after.preferenceCatalog);
        QCOMPARE(after.passwordMinLength, 10);
        QCOMPARE(after.rights, QStringList { u"users.manage"_s });

        // The counterpart: each key given here replaces the account's value. The choices become
        // just "cat" and are not merged with fox and owl.
        const auto full
            = Profile::tryFrom(js("{'username': 'anna', 'id': 'u9', 'avatar': 'owl',"
                                  " 'avatar_choices': ['cat'], 'preferences': {'theme': 'light'}}"));
        const UserRights replaced = before.withProfile(*full);
        QCOMPARE(replaced.id, u"u9"_s);
        QCOMPARE(replaced.avatar, u"owl"_s);
        QCOMPARE(replaced.avatarChoices, QStringList { u"cat"_s });
        QCOMPARE(replaced.preferences->value(u"theme"_s).toString(), u"light"_s);
        // A profile without a user name is refused, so withProfile has nothing to work with.
        QVERIFY(!Profile::tryFrom(js("{'display_name': 'x'}")));
    }

    void profileUpdateSendsOnlyGivenKeys()
    {
        // With nothing set the body is still a valid JSON object, not an empty byte array.
        QCOMPARE(RightsClient::profileUpdateBody({}), QByteArray("{}"));
        QCOMPARE(RightsClient::profileUpdateBody({ u"Anna"_s, std::nullopt, std::nullopt }),
            QByteArray(R"({"display_name":"Anna"})"));
        // The comparison is byte for byte, so spacing and key order count. QJsonObject keeps its
        // keys sorted; building the whole body with one would put avatar before display_name and
        // fail here.
        QCOMPARE(
            RightsClient::profileUpdateBody({ u"A"_s, u"owl"_s, QJsonObject { { u"theme"_s, u"dark"_s } } }),
            QByteArray(R"({"display_name":"A","avatar":"owl","preferences":{"theme":"dark"}})"));
    }

    void adminUsers()
    {
        // There is no active key, and the account must still count as active. Its two rights make
        // it both manager and reader of content, which is what combinesRoles reports.
        const auto active = AdminUser::tryFrom(js("{'id': '1', 'username': 'a', 'rights': ['users.manage',"
                                                  " 'oversight.read']}"));
        QVERIFY(active && active->active);
        QVERIFY(active->managesUsers() && active->seesContent() && active->combinesRoles());
        QVERIFY(!AdminUser::tryFrom(js("{'id': '1', 'username': 'a', 'active': false}"))->active);
        // Only exactly false deactivates.
        QVERIFY(AdminUser::tryFrom(js("{'id': '1', 'username': 'a', 'active': 0}"))->active);
        QVERIFY(AdminUser::tryFrom(js("{'id': '1', 'username': 'a', 'active': null}"))->active);
        // The id must be a text, so the number 1 is refused and not converted.
        QVERIFY(!AdminUser::tryFrom(js("{'id': 1, 'username': 'a'}")));
        QVERIFY(!AdminUser::tryFrom(js("{'id': '1'}")));
    }

    void groupsAndKnownRights()
    {
        // Three entries go in and two come out, since the one without an id is dropped. The second
        // has neither rights nor a deletable flag and counts as deletable.
        const AdminGroups groups
            = AdminGroups::parse(js("{'groups': [{'id': 'g1', 'name': 'admin', 'rights': ['users.manage'],"
                                    " 'protected_rights': ['users.manage'], 'deletable': false},"
                                    " {'id': 'g2', 'name': 'x'}, {'name': 'no id'}],"
                                    " 'assignable_rights': ['users.manage', 'oversight.read']}"));
        QCOMPARE(groups.groups.size(), 2);
        QVERIFY(!groups.groups[0].deletable);
        QVERIFY(groups.groups[1].deletable);
        QCOMPARE(groups.groups[0].protectedRights, QStringList { u"users.manage"_s });
        // users.manage stands in the group's rights, its protected rights and the assignable list,
        // but appears once in the result.
        QCOMPARE(groups.allKnownRights(), (QStringList { u"users.manage"_s, u"oversight.read"_s }));
        const AdminGroups without = AdminGroups::parse(js("{'assignable_rights': ['recordings.create']}"));
        // oversight.read is added at the end even though the answer does not name it; an unusable
        // answer still yields that one right.
        QCOMPARE(without.allKnownRights(), (QStringList { u"recordings.create"_s, u"oversight.read"_s }));
        QVERIFY(AdminGroups::parse(js("[]")).groups.isEmpty());
        QCOMPARE(AdminGroups::parse(js("[]")).allKnownRights(), QStringList { u"oversight.read"_s });
        // The name is trimmed before it is looked at. admin and user get a capital, while other
        // names such as Aufsicht stay as they are.
        QCOMPARE(roleDisplayName(u" admin "_s), u"Admin"_s);
        QCOMPARE(roleDisplayName(u"user"_s), u"User"_s);
        QCOMPARE(roleDisplayName(u"Aufsicht"_s), u"Aufsicht"_s);
    }

    void adminProjects_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("needsLead");
        QTest::addColumn<int>("members");
        // Without a flag, the need for a lead is derived from active_leads: an empty or absent
        // list means true, one name means false.
        QTest::newRow("no flag, empty active leads")
            << u"{'active_leads': [], 'member_count': 4}"_s << true << 4;
        // A fractional count is not cut to 2 but read as 0, unlike password_min_length, where 12.9
        // becomes 12.
        QTest::newRow("no flag, no active leads") << u"{'member_count': 2.5}"_s << true << 0;
        QTest::newRow("no flag, an active lead") << u"{'active_leads': ['anna']}"_s << false << 0;
        // The flag overrules the list: anna is an active lead, and the result is still true.
        QTest::newRow("flag wins") << u"{'needs_lead': true, 'active_leads': ['anna']}"_s << true << 0;
        QTest::newRow("flag false") << u"{'needs_lead': false}"_s << false << 0;
        QTest::newRow("flag not a boolean") << u"{'needs_lead': 'no', 'active_leads': ['a']}"_s << false << 0;
    }
    void adminProjects()
    {
        QFETCH(QString, json);
        QFETCH(bool, needsLead);
        QFETCH(int, members);
        // The rows carry only the keys under test. The id and name are added here so that tryFrom
        // gets a complete project.
        QJsonObject object = js(json.toUtf8()).toObject();
        object.insert(u"id"_s, u"p1"_s);
        object.insert(u"name"_s, u"Projekt"_s);
        const auto project = AdminProject::tryFrom(object);
        QVERIFY(project);
        QCOMPARE(project->needsLead, needsLead);
        QCOMPARE(project->memberCount, members);
    }

    void factoryResetCounts_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QStringList>("categories");
        // The counts are looked for in deleted_rows, then in deleted, then at the top level. An
        // empty object does not count as found, so the 3 comes from deleted.
        QTest::newRow("empty deleted_rows falls back to deleted")
            << u"{'deleted_rows': {}, 'deleted': {'sessions': 3}}"_s << qint64(3)
            << QStringList { u"sessions"_s };
        // Only the first source is used: 2 + 1 = 3, and the 9 under deleted is not added. The
        // categories come out in alphabetical order, not in that of the answer.
        QTest::newRow("deleted_rows first")
            << u"{'deleted_rows': {'sessions': 2, 'projects': 1}, 'deleted': {'sessions': 9}}"_s << qint64(3)
            << QStringList { u"projects"_s, u"sessions"_s };
        // Of five values only 4 and 2 are whole numbers, so the total is 6; true, 'x' and 1.5 do
        // not even appear as categories.
        QTest::newRow("top level, non-integers skipped")
            << u"{'sessions': 4, 'ok': true, 'note': 'x', 'half': 1.5, 'users': 2}"_s << qint64(6)
            << QStringList { u"sessions"_s, u"users"_s };
        // Categories with a zero count stay in the list, yet the result counts as empty.
        QTest::newRow("all zero is empty") << u"{'deleted': {'sessions': 0, 'projects': 0}}"_s << qint64(0)
                                           << QStringList { u"projects"_s, u"sessions"_s };
        QTest::newRow("not an object") << u"[1, 2]"_s << qint64(0) << QStringList {};
    }
    void factoryResetCounts()
    {
        QFETCH(QString, answer);
        QFETCH(qint64, total);
        QFETCH(QStringList, categories);
        // The second argument comes back as accountsDeleted, whatever the answer holds, even when
        // it is not an object.
        const FactoryResetResult result = parseFactoryReset(js(answer.toUtf8()), true);
        QCOMPARE(result.total(), total);
        // Emptiness follows the total and not the number of categories, so an answer of zeros
        // reports that nothing was deleted.
        QCOMPARE(result.isEmpty(), total == 0);
        QVERIFY(result.accountsDeleted);
        QStringList names;
        for (const auto& [name, count] : result.deleted)
            names.append(name);
        QCOMPARE(names, categories);
    }

    void factoryResetWord_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("matches");
        QTest::newRow("exact") << u"DELETE"_s << u"DELETE"_s << true;
        // Blanks around the typed word and its case are ignored; beyond that the whole word has to
        // match, which is why DELET fails.
        QTest::newRow("lower case and blanks") << u"  delete "_s << u"DELETE"_s << true;
        // The case comparison has to cover ö and Ö, so one limited to ASCII letters would fail
        // this row.
        QTest::newRow("German word") << u"löschen"_s << u"LÖSCHEN"_s << true;
        // Only the expected word counts. A valid word from another language does not confirm.
        QTest::newRow("other language's word") << u"DELETE"_s << u"LÖSCHEN"_s << false;
        QTest::newRow("prefix") << u"DELET"_s << u"DELETE"_s << false;
        QTest::newRow("blank never confirms") << u"  "_s << u""_s << false;
    }
    void factoryResetWord()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QFETCH(bool, matches);
        QCOMPARE(factoryResetWordMatches(typed, expected), matches);
    }

    void auditPage()
    {
        // Five entries go in and two are kept. An entry needs an id that is a number or a text and
        // an action that is a text: null, a missing id and the action 3 each drop theirs. The
        // total stays 41, because it is read from the answer and not counted from the entries.
        const AuditPage page = AuditPage::parse(
            js("{'total': 41, 'entries': ["
               " {'id': 7, 'at': '2025-03-01T10:00:00Z', 'actor_id': 'u1',"
               "  'actor': {'id': 'u1', 'username': 'anna', 'display_name': null}, 'action': 'group.grant',"
               "  'action_text': 'Recht vergeben', 'target': 'g1', 'target_label': 'Aufsicht',"
               "  'detail': {'right': 'oversight.read'}, 'target_kind': 'group'},"
               " {'id': 'x', 'action': 'user.create', 'actor_id': 5, 'detail': 12},"
               " {'id': null, 'action': 'dropped'}, {'action': 'dropped'}, {'id': 1, 'action': 3}]}"));
        QCOMPARE(page.total, 41);
        QCOMPARE(page.entries.size(), 2);
        const AuditEntry& first = page.entries[0];
        QCOMPARE(first.at, QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC));
        // The display name is null, so the actor is shown by the user name.
        QCOMPARE(first.actor->name, u"anna"_s);
        QCOMPARE(first.targetLabel, u"Aufsicht"_s);
        // An object under detail becomes compact JSON text; a bare number, as in the second entry,
        // becomes its digits.
        QCOMPARE(first.detail, uR"({"right":"oversight.read"})"_s);
        const AuditEntry& second = page.entries[1];
        // The entry stays even though actor_id is a number; only that field is left empty.
        QCOMPARE(second.actorId, QString());
        QCOMPARE(second.detail, u"12"_s);
        QVERIFY(!second.at && !second.actor && !second.actionText);
        // Neither a fractional total nor a text in place of the entries makes the reader fail; the
        // total falls back to 0.
        QCOMPARE(AuditPage::parse(js("{'total': 2.5, 'entries': 'no'}")).total, 0);
    }

    void adminJobs()
    {
        // Two of the four jobs are kept: j2 has an unknown state and the third a number as its id.
        // One bad entry does not spoil the rest of the list.
        const char* list
            = "[{'id': 'j1', 'kind': 'summary', 'state': 'failed', 'error_code': '  llm_timeout ',"
              " 'created_at': '2025-03-01T10:00:00', 'finished_at': 'nie', 'owner_id': 'u1',"
              " 'attempts': 3, 'error_message': 'x'},"
              " {'id': 'j2', 'kind': 'summary', 'state': 'exploded'},"
              " {'id': 3, 'kind': 'summary', 'state': 'failed'},"
              " {'id': 'j4', 'kind': 'transcribe', 'state': 'cancelled', 'error_code': '  '}]";
        const QList<AdminJob> jobs = AdminJob::parseList(js(list));
        QCOMPARE(jobs.size(), 2);
        QCOMPARE(jobs[0].errorCode, u"llm_timeout"_s);
        // The time in the fixture has no zone and must be read as UTC; taken as local time, the
        // result would depend on the machine.
        QCOMPARE(jobs[0].createdAt, QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC));
        // A time that cannot be parsed leaves the field unset and does not drop the job.
        QVERIFY(!jobs[0].finishedAt);
        QCOMPARE(jobs[1].state, mebrix::summary::JobState::cancelled);
        // After trimming nothing is left of the error code, so it counts as absent and not as an
        // empty text.
        QVERIFY(!jobs[1].errorCode);
        // The same array under "jobs".
        QJsonObject wrapped { { u"jobs"_s, js(list) } };
        // Both shapes must give the same two jobs. An object with the list under another key, such
        // as items, gives an empty list.
        QCOMPARE(AdminJob::parseList(wrapped).size(), 2);
        QVERIFY(AdminJob::parseList(js("{'items': []}")).isEmpty());
    }

    void peopleRecords()
    {
        // The expected record is written without an id, but the id is still required: the same
        // person without one is refused.
        QCOMPARE(SelectableUser::tryFrom(js("{'id': 'u1', 'username': 'anna', 'display_name': 'Anna'}")),
            (SelectableUser { u"anna"_s, u"Anna"_s, std::nullopt }));
        QVERIFY(!SelectableUser::tryFrom(js("{'username': 'anna'}")));
        QCOMPARE(
            OversightHolder::tryFrom(js("{'id': 'u2', 'username': 'otto'}")), OversightHolder { u"otto"_s });
        // As with the administration's users, a number is not accepted as an id.
        QVERIFY(!OversightHolder::tryFrom(js("{'id': 2, 'username': 'otto'}")));
    }
};

// The macro defines main() with a QCoreApplication, so the test needs no display. The moc output
// is included below because the class with Q_OBJECT lives in a source file and not in a header.
QTEST_GUILESS_MAIN(TestRightsRecords)
#include "test_rights_records.moc"
