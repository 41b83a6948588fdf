// Every tolerant reader of the account, administration and project records takes any JSON the
// appliance (or anything at its address) sends: no crash, no exception, and what it keeps obeys its
// rules. Grouping runs over whatever projects come out, so odd names and ids reach it too.
#include "grouping/meeting_grouping.h"
#include "knowledge/project.h"
#include "knowledge/project_membership.h"
#include "meetings/parse_list.h"
#include "rights/admin_groups.h"
#include "rights/admin_job.h"
#include "rights/admin_project.h"
#include "rights/admin_user.h"
#include "rights/audit_page.h"
#include "rights/factory_reset.h"
#include "rights/oversight_holder.h"
#include "rights/profile.h"
#include "rights/selectable_user.h"
#include "rights/user_rights.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <cstdlib>

using namespace mebrix;
using namespace mebrix::rights;
using namespace mebrix::knowledge;

namespace {

// Parses the fuzzer's bytes once as JSON and hands the root, its children and its grandchildren to
// readAll, which gives each value to the account, administration and project readers in turn. No
// reader is told which kind of record it is getting, so each must cope with shapes meant for
// another. Broken rules end in check, which aborts even in builds where NDEBUG removes assertions,
// and the fuzzer reports the abort as a crash.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

void readAccount(const QJsonValue& value)
{
    const UserRights me = UserRights::fromMe(value);
    // An unreadable answer must give a record without rights, groups or account types, never a
    // half-filled one.
    if (me.isEmpty())
        check(me.rights.isEmpty() && me.groups.isEmpty() && me.accountTypes.isEmpty());
    check(me.isPureAdministrator() == (me.mayManageUsers() && !me.hasContentAccess()));
    check(!me.shownName().isNull() || me.isEmpty());
    if (const auto profile = Profile::tryFrom(value)) {
        check(!profile->username.isEmpty());
        // The profile may add display data, but the name and rights must stay those of the
        // identity record.
        const UserRights merged = me.withProfile(*profile);
        check(merged.username == me.username && merged.rights == me.rights);
        check(!merged.avatarChoices.isEmpty()
            || (me.avatarChoices.isEmpty() && profile->avatarChoices.isEmpty()));
    }
    if (const auto user = SelectableUser::tryFrom(value))
        Q_UNUSED(user->username.size());
}

void readAdministration(const QJsonValue& value)
{
    if (const auto user = AdminUser::tryFrom(value)) {
        check(user->combinesRoles() == (user->managesUsers() && user->seesContent()));
        check(!user->shownName().isEmpty() || user->username.isEmpty());
    }
    if (const auto group = AdminGroup::tryFrom(value))
        roleDisplayName(group->name);
    const AdminGroups groups = AdminGroups::parse(value);
    check(groups.allKnownRights().count(QStringLiteral("oversight.read")) >= 1);
    if (const auto project = AdminProject::tryFrom(value))
        check(project->memberCount >= 0
            || value.toObject().value(QStringLiteral("member_count")).toDouble() < 0);
    OversightHolder::tryFrom(value);
    if (const auto job = AdminJob::tryFrom(value)) {
        // A blank code has to become an absent one, and " x " has to be kept as "x".
        check(
            !job->errorCode || (!job->errorCode->isEmpty() && *job->errorCode == job->errorCode->trimmed()));
        check(!job->createdAt || job->createdAt->isValid());
    }
    AdminJob::parseList(value);
    if (const auto entry = AuditEntry::tryFrom(value))
        check(!entry->at || entry->at->isValid());
    const AuditPage page = AuditPage::parse(value);
    check(page.total >= 0 || value.toObject().value(QStringLiteral("total")).toDouble() < 0);
    // The flag says what was asked for, so the result must repeat it whatever the JSON claims.
    for (bool accounts : { false, true }) {
        const FactoryResetResult reset = parseFactoryReset(value, accounts);
        check(reset.accountsDeleted == accounts);
        check(reset.isEmpty() == (reset.total() == 0));
    }
    if (value.isString())
        factoryResetWordMatches(value.toString(), QStringLiteral("DELETE"));
    meetings::parseList<SelectableUser>(value, u"users", &SelectableUser::tryFrom);
    meetings::parseList<AdminUser>(value, u"users", &AdminUser::tryFrom);
    meetings::parseList<AdminProject>(value, u"projects", &AdminProject::tryFrom);
    meetings::parseList<OversightHolder>(value, u"holders", &OversightHolder::tryFrom);
}

void readProjects(const QJsonValue& value)
{
    QList<Project> projects = ProjectPage::parse(value).projects;
    if (const auto project = Project::tryFrom(value))
        projects.append(*project);
    for (const Project& project : std::as_const(projects)) {
        check(!project.id.isEmpty() && !project.name.isEmpty() && !project.color.isEmpty());
        // An untrimmed name is allowed only when it is the id, since ids are kept as they came.
        check(project.name == project.name.trimmed() || project.name == project.id);
        if (const auto rgb = projectColorOrNull(project)) {
            const QString digits
                = project.color.trimmed().remove(0, project.color.trimmed().startsWith(u'#') ? 1 : 0);
            // Eight digits bring their own alpha; other lengths must come out opaque. "#336699"
            // leaves six digits, so the top byte has to be 0xFF.
            check(digits.size() == 8 || (*rgb >> 24) == 0xFF);
        }
    }
    if (value.isString())
        parseHexColor(value.toString());
    const ProjectMembership membership = ProjectMembership::parse(value);
    int leads = 0;
    for (const ProjectMember& member : membership.members) {
        check(member.role != QStringLiteral("manager") && !member.role.isNull());
        leads += member.isLead() ? 1 : 0;
        // Only the username is set, so membership has to be found by name alone.
        UserRights someone;
        someone.username = member.username;
        check(membership.includes(someone) || member.username.isEmpty());
    }
    check(membership.leadCount() == leads);
    // An account without a name matches nobody, even if a member's name is empty too.
    check(!membership.includes(UserRights {}) && !membership.mayManage(UserRights {}));

    // The grouping takes any projects the device sends.
    meetings::Meeting meeting;
    // All meetings share this id, so grouping must not merge or drop entries by meeting id.
    meeting.id = QStringLiteral("m");
    meeting.createdAt = QDateTime::fromMSecsSinceEpoch(0);
    QList<meetings::Meeting> list;
    for (const Project& project : std::as_const(projects)) {
        meeting.projectId = project.id;
        list.append(meeting);
    }
    list.append(meetings::Meeting {});
    const auto groups = grouping::groupMeetingsByProject(list, projects);
    qsizetype grouped = 0;
    for (const auto& group : groups)
        grouped += group.meetings.size();
    // Each meeting lands in exactly one group, also with duplicate project ids and for the default
    // meeting without a project.
    check(grouped == list.size());
}

void readAll(const QJsonValue& value)
{
    readAccount(value);
    readAdministration(value);
    readProjects(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Wraps the fuzzer's buffer without copying; it stays valid for the duration of this call.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Records arrive whole, as elements of lists and as values under keys: read each level.
    const QJsonValue root = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    readAll(root);
    // Text that is no JSON is read again as a string, which takes arbitrary input to parseHexColor
    // and factoryResetWordMatches.
    if (error.error != QJsonParseError::NoError)
        readAll(QJsonValue(QString::fromUtf8(bytes)));
    const auto children = [](const QJsonValue& value) {
        QList<QJsonValue> out;
        if (value.isArray()) {
            for (const QJsonValue& element : value.toArray())
                out.append(element);
        } else if (value.isObject()) {
            // Kept in a variable because toObject returns a new object each time, and begin and
            // end must belong to the same one.
            const QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                out.append(it.value());
        }
        return out;
    };
    // Two levels reach a record inside a named list: in {"users":[{}]} the array is the child and
    // the record the grandchild.
    for (const QJsonValue& child : children(root)) {
        readAll(child);
        for (const QJsonValue& grandchild : children(child))
            readAll(grandchild);
    }
    return 0;
}
