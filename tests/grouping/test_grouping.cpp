// Sorting and grouping of meeting lists, in the local calendar of Europe/Berlin (set for this test)
// so that local midnights, a daylight-saving change and week and month starts are fixed.
#include "grouping/meeting_grouping.h"

#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;
using namespace mebrix::grouping;
using mebrix::knowledge::Project;
using mebrix::meetings::Meeting;

// Registers the enum with Qt's meta-type system, so that a bucket can travel through QVariant in
// addColumn() and QFETCH; it must stand at global scope, before its first use in the test class.
Q_DECLARE_METATYPE(MeetingTimeBucket)

namespace {

// Without a time zone argument the QDateTime is in local time, so these values depend on the zone
// checked in initTestCase(). The hour defaults to noon, far from both midnights, for rows where
// only the day matters.
QDateTime local(int y, int m, int d, int h = 12, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

QDateTime utc(int y, int m, int d, int h, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC);
}

// An omitted update time or project stays an empty optional. For the project that is not the same
// as an empty string, and projectOfAMeeting() covers both.
Meeting meeting(const QString& id, const QDateTime& created, std::optional<QDateTime> updated = {},
    std::optional<QString> project = {})
{
    Meeting m;
    m.id = id;
    m.title = id;
    m.createdAt = created;
    m.updatedAt = updated;
    m.projectId = project;
    return m;
}

// Reads the project through Project::tryFrom() instead of setting fields, so the reader's own
// rules apply. groupingByProject() needs this: a blank name is replaced by the id only while
// reading.
Project project(const QString& id, const QString& name)
{
    const auto read = Project::tryFrom(
        QJsonObject { { u"id"_s, id }, { u"name"_s, name }, { u"created_at"_s, u"2025-01-01T00:00:00Z"_s } });
    Q_ASSERT(read);
    return *read;
}

// Reduces a list to its ids, so one comparison checks membership, order and duplicates together.
QStringList ids(const QList<Meeting>& meetings)
{
    QStringList out;
    for (const Meeting& m : meetings)
        out.append(m.id);
    return out;
}

// "key: id id | key: id" for a whole grouping.
QString shape(const QList<MeetingGroup>& groups)
{
    // Both the order of the groups and the order inside each one end up in the text, so a single
    // string comparison covers both. An empty grouping gives an empty string.
    QStringList parts;
    for (const MeetingGroup& group : groups)
        parts.append(group.key() + u": "_s + ids(group.meetings).join(u' '));
    return parts.join(u" | "_s);
}

} // namespace

class TestGrouping : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before the other slots; if it fails, Qt Test runs none of them. In another zone the
    // expected buckets near midnight would be wrong even for correct grouping code.
    void initTestCase()
    {
        // The calendar under test; set through the test's environment.
        QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray("Europe/Berlin"));
    }

    void buckets_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<MeetingTimeBucket>("bucket");
        // Wednesday, 12 March 2025.
        const QDateTime wednesday = local(2025, 3, 12, 15);
        // The lower bound belongs to the bucket: 00:00 on the 12th is already today.
        QTest::newRow("today's midnight") << wednesday << local(2025, 3, 12, 0) << MeetingTimeBucket::today;
        // Eight days after now, and still today: the bucket has no upper bound, so meetings dated
        // ahead do not need a bucket of their own.
        QTest::newRow("future counts as today")
            << wednesday << local(2025, 3, 20) << MeetingTimeBucket::today;
        QTest::newRow("Monday 00:00") << wednesday << local(2025, 3, 10, 0) << MeetingTimeBucket::thisWeek;
        // Weeks start on Monday. One minute before Monday the 10th has left the week, but the 9th
        // still lies after 1 March, so the month takes it.
        QTest::newRow("Sunday 23:59 before")
            << wednesday << local(2025, 3, 9, 23, 59) << MeetingTimeBucket::thisMonth;
        QTest::newRow("first of the month")
            << wednesday << local(2025, 3, 1, 0) << MeetingTimeBucket::thisMonth;
        // One second before 1 March 00:00, the earliest moment that counts as this month.
        QTest::newRow("last second of February")
            << wednesday << local(2025, 2, 28, 23, 59, 59) << MeetingTimeBucket::older;
        // Local, not UTC, midnight: 23:30 UTC on Tuesday is 00:30 on Wednesday in Berlin.
        QTest::newRow("UTC evening is local today")
            << wednesday << utc(2025, 3, 11, 23, 30) << MeetingTimeBucket::today;
        // Berlin is one hour ahead of UTC in winter, so 22:59 UTC is 23:59 on Tuesday the 11th:
        // before today, but after Monday the 10th.
        QTest::newRow("UTC late evening before local midnight")
            << wednesday << utc(2025, 3, 11, 22, 59) << MeetingTimeBucket::thisWeek;
        // Wednesday, 1 October 2025: Monday lies in September.
        const QDateTime october = local(2025, 10, 1, 9);
        // The week takes precedence over the month: 29 September is before the month's start on 1
        // October, yet it is this week's Monday and must not fall through to older.
        QTest::newRow("Monday in the previous month")
            << october << local(2025, 9, 29, 0) << MeetingTimeBucket::thisWeek;
        // One minute earlier both bounds are missed, the week's (29 September) and the month's (1
        // October), so no middle bucket is left.
        QTest::newRow("Sunday in the previous month")
            << october << local(2025, 9, 28, 23, 59) << MeetingTimeBucket::older;
        // Tuesday, 1 April 2025: the previous month's last day is this week's Monday.
        QTest::newRow("month's last day is this week's Monday")
            << local(2025, 4, 1, 8) << local(2025, 3, 31, 10) << MeetingTimeBucket::thisWeek;
        // Monday, 31 March 2025, the day after clocks went forward (midnight is 22:00 UTC now).
        const QDateTime afterChange = local(2025, 3, 31, 10);
        // Summer time is two hours ahead of UTC, so 22:00 UTC on the 30th is 00:00 on the 31st.
        // With the winter offset it would be 23:00 on Sunday and land in the wrong bucket.
        QTest::newRow("midnight after the change")
            << afterChange << utc(2025, 3, 30, 22, 0) << MeetingTimeBucket::today;
        // This is 23:59 on Sunday. Today and the week both begin at the same midnight here, so the
        // step back goes straight from today to this month.
        QTest::newRow("just before it")
            << afterChange << utc(2025, 3, 30, 21, 59) << MeetingTimeBucket::thisMonth;
        // 01:30 exists on this day, because the clocks jump from 02:00 to 03:00.
        QTest::newRow("Sunday of the change, Monday is today")
            << afterChange << local(2025, 3, 30, 1, 30) << MeetingTimeBucket::thisMonth;
        // A now given in UTC still uses the local calendar.
        QTest::newRow("now in UTC") << utc(2025, 3, 11, 23, 30) << local(2025, 3, 12, 0, 10)
                                    << MeetingTimeBucket::today;
    }
    // Runs once for each row above. Note the order: bucketFor() takes the meeting's time first and
    // now second, while the rows list now first.
    void buckets()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, time);
        QFETCH(MeetingTimeBucket, bucket);
        QCOMPARE(bucketFor(time, now), bucket);
    }

    void sorting()
    {
        // b and b2 share their creation time, which tests stability. Only b has an update time, 20
        // March, so it alone changes place when sorting by activity.
        const QList<Meeting> input { meeting(u"b"_s, local(2025, 3, 2), local(2025, 3, 20)),
            meeting(u"a"_s, local(2025, 3, 1)), meeting(u"c"_s, local(2025, 3, 3)),
            meeting(u"b2"_s, local(2025, 3, 2)) };
        // Equal times keep their input order in both directions.
        QCOMPARE(ids(sortedFor(MeetingGrouping::byTime, input, true)),
            (QStringList { u"c"_s, u"b"_s, u"b2"_s, u"a"_s }));
        // Sorting for the project grouping goes by creation time too; the projects themselves play
        // no part until the meetings are grouped.
        QCOMPARE(ids(sortedFor(MeetingGrouping::byProject, input, false)),
            (QStringList { u"a"_s, u"b"_s, u"b2"_s, u"c"_s }));
        // Activity is the update time, or the creation time where there is none: b counts as 20
        // March, then c as the 3rd, b2 as the 2nd and a as the 1st.
        QCOMPARE(ids(sortedFor(MeetingGrouping::byActivity, input, true)),
            (QStringList { u"b"_s, u"c"_s, u"b2"_s, u"a"_s }));
        QCOMPARE(ids(sortedByActivity(input, false)), (QStringList { u"a"_s, u"b2"_s, u"c"_s, u"b"_s }));
        QCOMPARE(ids(input), (QStringList { u"b"_s, u"a"_s, u"c"_s, u"b2"_s })); // untouched
        QVERIFY(sortedFor(MeetingGrouping::byTime, {}, true).isEmpty());
    }

    void groupingByTime()
    {
        const QDateTime now = local(2025, 3, 12, 15);
        // The buckets are interleaved and the oldest meeting is not last, so the expected text
        // shows that grouping orders the buckets but does not sort the meetings: old (2024) stays
        // before old2 (2023).
        const QList<Meeting> input { meeting(u"old"_s, local(2024, 12, 1)),
            meeting(u"t1"_s, local(2025, 3, 12, 9)), meeting(u"w"_s, local(2025, 3, 10, 9)),
            meeting(u"t2"_s, local(2025, 3, 12, 8)), meeting(u"old2"_s, local(2023, 1, 1)) };
        // Bucket order, no empty bucket (nothing this month before Monday), input order within.
        QCOMPARE(shape(groupMeetingsByTime(input, now)),
            u"time:today: t1 t2 | time:thisWeek: w | time:older: old old2"_s);
        QVERIFY(groupMeetingsByTime({}, now).isEmpty());
    }

    void groupingByActivity()
    {
        const QDateTime now = local(2025, 3, 12, 15);
        // Created a year ago but updated today, "revived" is the meeting on which grouping by time
        // and by activity must disagree.
        const QList<Meeting> input { meeting(u"revived"_s, local(2024, 3, 1), local(2025, 3, 12, 10)),
            meeting(u"quiet"_s, local(2024, 3, 1)), meeting(u"new"_s, local(2025, 3, 12, 9)) };
        const QList<MeetingGroup> groups = groupMeetingsByActivity(input, now);
        QCOMPARE(shape(groups), u"activity:today: revived new | activity:older: quiet"_s);
        QVERIFY(groups.first().activityBucket);
        // The same input by creation time: the update is ignored and "revived" falls back to
        // older.
        QCOMPARE(shape(groupMeetingsByTime(input, now)), u"time:today: new | time:older: revived quiet"_s);
    }

    void groupingByProject()
    {
        const QList<Project> projects { project(u"p-beta"_s, u"beta"_s), project(u"p-alpha"_s, u"Alpha"_s),
            project(u"p-empty"_s, u"Leer"_s), project(u"p-nameless"_s, u"   "_s) };
        QCOMPARE(projects[3].name, u"p-nameless"_s); // a blank name shows the id
        // Two ways to have no usable project: m2 names an id that is not in the list, m4 names
        // none. Both must stay visible in the last group.
        const QList<Meeting> input { meeting(u"m1"_s, local(2025, 3, 1), {}, u"p-beta"_s),
            meeting(u"m2"_s, local(2025, 3, 2), {}, u"p-gone"_s),
            meeting(u"m3"_s, local(2025, 3, 3), {}, u"p-alpha"_s), meeting(u"m4"_s, local(2025, 3, 4)),
            meeting(u"m5"_s, local(2025, 3, 5), {}, u"p-beta"_s),
            meeting(u"m6"_s, local(2025, 3, 6), {}, u"p-nameless"_s) };
        const QList<MeetingGroup> groups = groupMeetingsByProject(input, projects);
        // Alpha before beta (case-insensitive), the empty project left out, unknown and missing
        // projects in the last group.
        QCOMPARE(shape(groups),
            u"project:p-alpha: m3 | project:p-beta: m1 m5 | project:p-nameless: m6 | project:none: m2 m4"_s);
        QCOMPARE(groups[0].project->name, u"Alpha"_s);
        // The group without a project is recognised by its empty optionals, not by a placeholder
        // project.
        QVERIFY(!groups.last().project && !groups.last().bucket);
        // No group without project when every meeting has a known one.
        QCOMPARE(shape(groupMeetingsByProject({ input[0] }, projects)), u"project:p-beta: m1"_s);
        // With no projects known, all six meetings fall into the one group without a project; none
        // is dropped.
        QVERIFY(groupMeetingsByProject(input, {}).size() == 1);
    }

    void siblingGroups()
    {
        const QDateTime now = local(2025, 3, 12, 15);
        const QList<Project> projects { project(u"p"_s, u"P"_s) };
        const QList<Meeting> input { meeting(u"a"_s, local(2025, 3, 1), local(2025, 3, 12, 9), u"p"_s),
            meeting(u"b"_s, local(2025, 3, 11), {}, u"p"_s), meeting(u"c"_s, local(2025, 3, 12, 8)) };
        QCOMPARE(shape(meetingSiblingGroups(MeetingGrouping::byTime, input, true, now, projects)),
            u"time:today: c | time:thisWeek: b | time:thisMonth: a"_s);
        // The direction does not reverse the buckets: ascending order still begins with today.
        // With one meeting in each bucket, the result equals the descending one.
        QCOMPARE(shape(meetingSiblingGroups(MeetingGrouping::byTime, input, false, now, projects)),
            u"time:today: c | time:thisWeek: b | time:thisMonth: a"_s);
        // The meetings are sorted before they are grouped, so inside the project b (11 March)
        // comes before a (1 March).
        QCOMPARE(shape(meetingSiblingGroups(MeetingGrouping::byProject, input, true, now, projects)),
            u"project:p: b a | project:none: c"_s);
        QCOMPARE(shape(meetingSiblingGroups(MeetingGrouping::byActivity, input, true, now, projects)),
            u"activity:today: a c | activity:thisWeek: b"_s);
        // Only the order inside a bucket turns round: c was last active at 08:00 and a at 09:00,
        // while today still precedes this week.
        QCOMPARE(shape(meetingSiblingGroups(MeetingGrouping::byActivity, input, false, now, projects)),
            u"activity:today: c a | activity:thisWeek: b"_s);
    }

    void processingFirstKeepsOrder()
    {
        // Builds the meetings from JSON, because the processing state is read from these fields.
        // Inserting replaces an existing key, so extra can also override the defaults.
        auto read = [](const QString& id, const QJsonObject& extra) {
            QJsonObject object { { u"id"_s, id }, { u"created_at"_s, u"2025-03-01T10:00:00Z"_s } };
            for (auto it = extra.begin(); it != extra.end(); ++it)
                object.insert(it.key(), it.value());
            return *Meeting::tryFrom(object);
        };
        // A failed stage outweighs the processing flag, so "failed" is not moved to the front,
        // whereas a queued job counts as processing even without a stage.
        const QList<Meeting> input { read(u"done1"_s, {}),
            read(u"failed"_s, { { u"processing_stage"_s, u"failed"_s }, { u"processing"_s, true } }),
            read(u"busy1"_s, { { u"processing_stage"_s, u"transcribing"_s } }), read(u"done2"_s, {}),
            read(u"busy2"_s, { { u"job_state"_s, u"queued"_s } }) };
        // The split is stable: both parts keep their input order, and "failed" stays between done1
        // and done2.
        QCOMPARE(ids(processingFirst(input)),
            (QStringList { u"busy1"_s, u"busy2"_s, u"done1"_s, u"failed"_s, u"done2"_s }));
    }

    void projectOfAMeeting()
    {
        const QList<Project> projects { project(u"p1"_s, u"Eins"_s), project(u"p2"_s, u"Zwei"_s) };
        QCOMPARE(
            projectForMeeting(meeting(u"m"_s, local(2025, 3, 1), {}, u"p2"_s), projects)->name, u"Zwei"_s);
        // An unknown id, an empty id and no id at all give the same empty result, so callers need
        // one check only.
        QVERIFY(!projectForMeeting(meeting(u"m"_s, local(2025, 3, 1), {}, u"p3"_s), projects));
        QVERIFY(!projectForMeeting(meeting(u"m"_s, local(2025, 3, 1), {}, u""_s), projects));
        QVERIFY(!projectForMeeting(meeting(u"m"_s, local(2025, 3, 1)), projects));
    }
};

// Needs no GUI: the main function creates a QCoreApplication, so no platform plugin is loaded.
QTEST_GUILESS_MAIN(TestGrouping)
#include "test_grouping.moc"
