// Tolerant readers of the meeting contract, the permission rule, the guard's mapping and the path
// encoding of device values. Runs with TZ=Europe/Berlin so that local time differs from UTC.
#include "meetings/meeting.h"
#include "meetings/meeting_artifact.h"
#include "meetings/meeting_exception.h"
#include "meetings/meeting_guard.h"
#include "meetings/meeting_page.h"
#include "meetings/meeting_permissions.h"
#include "meetings/parse_list.h"
#include "meetings/server_time.h"
#include "meetings/session_share.h"
#include "meetings/sessions_client.h"
#include "meetings/transcript_fragment.h"
#include "support/coro_test.h"
#include "transport/auth_exception.h"
#include "transport/path_segment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace mebrix::meetings;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

// Turns a fixture into the value a reader would get. A typo in a fixture ends the whole run
// through qFatal; without that, broken JSON would become an empty object and the many rows that
// expect "nothing read" would pass for the wrong reason.
QJsonValue json(const char* text)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", text);
    // Arrays and objects are the two shapes handed out here. Rows that need a bare string, number,
    // null or an absent value build the QJsonValue themselves.
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// A valid meeting with the given keys added or replaced ("<remove>" removes one).
QJsonObject meetingWith(const QJsonObject& extra)
{
    // The id also serves as the expected title in the rows whose title is unusable, so changing
    // "m-1" means changing those rows too.
    QJsonObject object { { u"id"_s, u"m-1"_s }, { u"created_at"_s, u"2024-05-01T10:00:00Z"_s } };
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        // An insert overwrites, so {"id": ""} tests an empty id, while the marker takes the key
        // out altogether. The marker text itself can therefore not be used as a real field value.
        if (it.value() == QJsonValue(u"<remove>"_s))
            object.remove(it.key());
        else
            object.insert(it.key(), it.value());
    }
    return object;
}

// toObject() gives an empty object for an array, so an array fixture passed here would silently
// mean "no extra keys".
QJsonObject fromText(const char* text)
{
    return json(text).toObject();
}

// A request that fails once it is awaited. The unreachable co_return is what makes this function a
// coroutine: the exception is then stored in the task and comes out at the await inside the guard.
// Without it, the throw would happen while the argument is being built, before the guard is
// entered.
QCoro::Task<int> throwing(std::exception_ptr failure)
{
    std::rethrow_exception(failure);
    co_return 0;
}

} // namespace

// Types that travel through test data columns as metatypes. The type named in QFETCH has to be the
// one given to addColumn, so a row must spell out std::optional<bool>(true) and not just true.
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::exception_ptr)

class TestMeetingRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Separates the two keys a meeting can't do without from the title, which has a fallback. In
    // rows where no meeting is expected the title column is not looked at.
    void meetingRequiredKeysAndTitle_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("title");
        // Without a usable title the id takes its place, so a list entry still has something to
        // show.
        QTest::newRow("no title") << QJsonObject {} << true << u"m-1"_s;
        QTest::newRow("title not a string") << fromText(R"({"title": 7})") << true << u"m-1"_s;
        // In the raw string the backslash reaches the JSON parser, which turns \t into a real tab.
        // The title is then nothing but white space and counts as missing.
        QTest::newRow("title of blanks") << fromText(R"({"title": " \t "})") << true << u"m-1"_s;
        QTest::newRow("title trimmed") << fromText(R"({"title": "  Weekly  "})") << true << u"Weekly"_s;
        // An absent id, an empty one and a numeric one are three different inputs with the same
        // result: no meeting. The number is not converted to text.
        QTest::newRow("no id") << QJsonObject { { u"id"_s, u"<remove>"_s } } << false << QString();
        QTest::newRow("empty id") << fromText(R"({"id": ""})") << false << QString();
        QTest::newRow("numeric id") << fromText(R"({"id": 5})") << false << QString();
        QTest::newRow("no created_at")
            << QJsonObject { { u"created_at"_s, u"<remove>"_s } } << false << QString();
        // created_at has to be readable as a time, not merely present; a word or null costs the
        // whole meeting.
        QTest::newRow("bad created_at") << fromText(R"({"created_at": "gestern"})") << false << QString();
        QTest::newRow("null created_at") << fromText(R"({"created_at": null})") << false << QString();
    }
    void meetingRequiredKeysAndTitle()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(bool, exists);
        QFETCH(QString, title);
        const auto meeting = Meeting::tryFrom(meetingWith(extra));
        QCOMPARE(meeting.has_value(), exists);
        if (meeting)
            QCOMPARE(meeting->title, title);
    }

    // A broken optional field empties only itself and the meeting survives. The fixture spoils
    // several at once, so a reader that gave up at the first bad one would fail at the first
    // check.
    void meetingOptionalFields()
    {
        const auto meeting = Meeting::tryFrom(json(R"({"id": "m-9", "created_at": "2024-05-01T10:00:00Z",
            "status": "completed", "system_audio": "yes", "processing_error": 3, "project_id": "",
            "owner_id": "u-1", "updated_at": "kaputt", "metadata": {"language": "de"}, "artifact_count": 2})"));
        QVERIFY(meeting);
        QCOMPARE(meeting->status, MeetingStatus::completed);
        QVERIFY(!meeting->systemAudio); // only a JSON boolean counts
        QVERIFY(!meeting->processingError);
        QVERIFY(!meeting->projectId); // empty project id: no project
        QCOMPARE(meeting->ownerId, std::optional<QString>(u"u-1"_s));
        // The same kind of unreadable time that refuses a meeting in created_at merely leaves
        // updated_at empty.
        QVERIFY(!meeting->updatedAt);
        // An owner_id alone does not make an owner record; the id is kept in ownerId and the two
        // are independent.
        QVERIFY(!meeting->owner);
    }

    void status_data()
    {
        QTest::addColumn<QJsonValue>("code");
        QTest::addColumn<MeetingStatus>("status");
        QTest::newRow("created") << QJsonValue(u"created"_s) << MeetingStatus::created;
        QTest::newRow("archived") << QJsonValue(u"archived"_s) << MeetingStatus::archived;
        // Codes are compared exactly. A capital letter already leads to unknown, and no input here
        // makes the mapping fail.
        QTest::newRow("case matters") << QJsonValue(u"Completed"_s) << MeetingStatus::unknown;
        // Undefined is what QJsonObject yields for a key that isn't there, so callers can pass a
        // lookup on without checking it first.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << MeetingStatus::unknown;
        QTest::newRow("number") << QJsonValue(1) << MeetingStatus::unknown;
    }
    void status()
    {
        QFETCH(QJsonValue, code);
        QFETCH(MeetingStatus, status);
        QCOMPARE(meetingStatusFromCode(code), status);
    }

    // The valid rows describe 10:00 UTC in different notations, some with a fraction of a second
    // added, so they share one expected value.
    void serverTime_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QDateTime>("utc"); // invalid: no time
        const QDateTime ten(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
        QTest::newRow("no zone is UTC") << QJsonValue(u"2024-05-01T10:00:00"_s) << ten;
        QTest::newRow("Z") << QJsonValue(u"2024-05-01T10:00:00Z"_s) << ten;
        // 12:00 at +02:00 is 12 - 2 = 10:00 UTC.
        QTest::newRow("offset with colon") << QJsonValue(u"2024-05-01T12:00:00+02:00"_s) << ten;
        // A negative offset is added back: 05:30 + 4:30 = 10:00 UTC.
        QTest::newRow("offset without colon") << QJsonValue(u"2024-05-01T05:30:00-0430"_s) << ten;
        // QDateTime holds milliseconds, so .123456 s is cut to 123 ms.
        QTest::newRow("microseconds") << QJsonValue(u"2024-05-01T10:00:00.123456Z"_s) << ten.addMSecs(123);
        QTest::newRow("milliseconds no zone")
            << QJsonValue(u"2024-05-01T10:00:00.250"_s) << ten.addMSecs(250);
        QTest::newRow("blank separator") << QJsonValue(u"2024-05-01 10:00:00"_s) << ten;
        QTest::newRow("empty") << QJsonValue(u""_s) << QDateTime();
        QTest::newRow("words") << QJsonValue(u"morgen früh"_s) << QDateTime();
        QTest::newRow("bad month") << QJsonValue(u"2024-13-01T10:00:00Z"_s) << QDateTime();
        // A number yields no time; it is not taken as seconds since the epoch.
        QTest::newRow("number") << QJsonValue(1714557600) << QDateTime();
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QDateTime();
    }
    void serverTime()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QDateTime, utc);
        const auto parsed = parseServerTime(value);
        // The invalid QDateTime in the column stands for "nothing parsed", which is why its
        // validity is compared with has_value().
        QCOMPARE(parsed.has_value(), utc.isValid());
        if (!parsed)
            return;
        // QDateTime compares points in time, so a result left in UTC would pass the next check as
        // well. The time spec has to be checked on its own.
        QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
        QCOMPARE(parsed->toUTC(), utc);
    }

    // The input carries no zone. If it were taken for local time, the clock would read 10:00, so
    // this case tells the two readings apart, but only while the zone is not UTC.
    void serverTimeShownInLocalTime()
    {
        // TZ is Europe/Berlin (summer time in May): 10:00 UTC is 12:00 on the wall.
        const auto parsed = parseServerTime(QJsonValue(u"2024-05-01T10:00:00"_s));
        QVERIFY(parsed);
        QCOMPARE(parsed->time(), QTime(12, 0));
    }

    // Three keys can tell whether a meeting is being processed, and the rows fix their rank: a
    // non-empty processing_stage first, then a boolean processing, then job_state. Three answers
    // are possible: yes, no and not known.
    void processingFlag_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<std::optional<bool>>("flag");
        QTest::newRow("failed stage beats flag")
            << fromText(R"({"processing_stage": "failed", "processing": true})")
            << std::optional<bool>(false);
        // The stage wins in this direction too: the flag says false, the stage says work is going
        // on.
        QTest::newRow("transcribing")
            << fromText(R"({"processing_stage": "transcribing", "processing": false})")
            << std::optional<bool>(true);
        // A stage unknown to the reader counts as running, so "failed" is the stage that ends
        // processing in these rows.
        QTest::newRow("unknown stage")
            << fromText(R"({"processing_stage": "indexing"})") << std::optional<bool>(true);
        // An empty stage is treated as no stage, and the question passes on to the flag.
        QTest::newRow("empty stage, flag")
            << fromText(R"({"processing_stage": "", "processing": true})") << std::optional<bool>(true);
        QTest::newRow("flag beats job state")
            << fromText(R"({"processing": false, "job_state": "running"})") << std::optional<bool>(false);
        QTest::newRow("queued job") << fromText(R"({"job_state": "queued"})") << std::optional<bool>(true);
        QTest::newRow("running job") << fromText(R"({"job_state": "running"})") << std::optional<bool>(true);
        QTest::newRow("done job") << fromText(R"({"job_state": "done"})") << std::optional<bool>(false);
        // The text "true" is not a boolean, and with no job_state to fall back on the answer stays
        // unknown and does not become false.
        QTest::newRow("flag not a boolean") << fromText(R"({"processing": "true"})") << std::optional<bool>();
        QTest::newRow("nothing") << QJsonObject {} << std::optional<bool>();
    }
    void processingFlag()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(std::optional<bool>, flag);
        const auto meeting = Meeting::tryFrom(meetingWith(extra));
        QVERIFY(meeting);
        QCOMPARE(meeting->processing, flag);
        // isProcessing() folds "not known" into false; code that has to tell them apart must read
        // the optional.
        QCOMPARE(meeting->isProcessing(), flag.value_or(false));
    }

    // Two separate outcomes are tested: whether there is a progress record at all, and whether
    // that record can name a fraction. The second may be missing even when the first exists.
    void progress_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<std::optional<double>>("fraction");
        QTest::newRow("half") << json(R"({"done_seconds": 30, "total_seconds": 60})") << true
                              << std::optional<double>(0.5);
        // 90 / 60 would be 1.5; the fraction is held between 0 and 1, so a bar never overruns. The
        // next row covers the lower end, where -5 / 60 becomes 0.
        QTest::newRow("over") << json(R"({"done_seconds": 90, "total_seconds": 60})") << true
                              << std::optional<double>(1.0);
        QTest::newRow("negative done")
            << json(R"({"done_seconds": -5, "total_seconds": 60})") << true << std::optional<double>(0.0);
        QTest::newRow("fractions") << json(R"({"done_seconds": 0.25, "total_seconds": 1.0})") << true
                                   << std::optional<double>(0.25);
        // A total of 0.0001 is above zero and so makes a record, but no fraction comes out of it.
        // Callers must cope with progress that has no fraction.
        QTest::newRow("tiny total") << json(R"({"done_seconds": 0, "total_seconds": 0.0001})") << true
                                    << std::optional<double>();
        QTest::newRow("zero total") << json(R"({"done_seconds": 0, "total_seconds": 0})") << false
                                    << std::optional<double>();
        QTest::newRow("negative total")
            << json(R"({"done_seconds": 1, "total_seconds": -3})") << false << std::optional<double>();
        QTest::newRow("done missing") << json(R"({"total_seconds": 60})") << false << std::optional<double>();
        QTest::newRow("done a string")
            << json(R"({"done_seconds": "3", "total_seconds": 60})") << false << std::optional<double>();
        // 1e300 is a finite double and valid JSON, yet too large to be accepted as a duration, so
        // the record is refused.
        QTest::newRow("huge total") << json(R"({"done_seconds": 1, "total_seconds": 1e300})") << false
                                    << std::optional<double>();
        QTest::newRow("not an object") << json(R"([30, 60])") << false << std::optional<double>();
    }
    void progress()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, exists);
        QFETCH(std::optional<double>, fraction);
        const auto progress = ProcessingProgress::tryFrom(value);
        QCOMPARE(progress.has_value(), exists);
        if (progress)
            QCOMPARE(progress->fraction(), fraction);
    }

    // A user needs a text id and a name. An empty expected name means the whole record is refused.
    void owner_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("name"); // empty: no owner
        QTest::addColumn<QString>("avatar");
        QTest::newRow("display name")
            << json(R"({"id": "u", "display_name": "Anna", "username": "anna", "avatar": "fox"})")
            << u"Anna"_s << u"fox"_s;
        // A null display name behaves like a missing one and gives way to the username.
        QTest::newRow("null display name")
            << json(R"({"id": "u", "display_name": null, "username": "anna"})") << u"anna"_s << QString();
        QTest::newRow("no display name")
            << json(R"({"id": "u", "username": "anna", "avatar": ""})") << u"anna"_s << QString();
        // An empty display name does not fall back: the record is refused although a username is
        // there. Null and empty must therefore not be merged in the reader.
        QTest::newRow("empty display name")
            << json(R"({"id": "u", "display_name": "", "username": "anna"})") << QString() << QString();
        QTest::newRow("numeric id") << json(R"({"id": 1, "username": "anna"})") << QString() << QString();
        QTest::newRow("no name") << json(R"({"id": "u"})") << QString() << QString();
    }
    void owner()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, name);
        QFETCH(QString, avatar);
        const auto user = PublicUser::tryFrom(value);
        QCOMPARE(user.has_value(), !name.isEmpty());
        if (!user)
            return;
        QCOMPARE(user->name, name);
        QCOMPARE(user->avatar.value_or(QString()), avatar);
        // value_or() makes an absent avatar and an empty one look alike. This second check demands
        // that an empty avatar is stored as absent.
        QCOMPARE(user->avatar.has_value(), !avatar.isEmpty());
    }

    // Of the five entries two survive: the second has an empty id, the third no created_at, the
    // fourth is not an object. One bad entry does not cost the page, and the order of the others
    // is kept.
    void page()
    {
        const MeetingPage page = parseMeetingPage(json(R"({"total": 42.9, "sessions": [
            {"id": "a", "created_at": "2024-05-01T10:00:00Z"},
            {"id": "", "created_at": "2024-05-01T10:00:00Z"},
            {"id": "c"},
            "nonsense",
            {"id": "d", "created_at": "2024-05-02T10:00:00Z"}]})"));
        QCOMPARE(page.meetings.size(), 2);
        QCOMPARE(page.meetings.at(1).id, u"d"_s);
        QCOMPARE(page.total, 42); // the appliance's count, truncated
        // 42 announced against 2 read: the list is incomplete.
        QVERIFY(page.truncated());

        // A total given as text is ignored and the number of meetings read takes its place, here
        // 1, so the page counts as complete. The entry also shows that a date without a time is
        // enough for created_at.
        const MeetingPage counted = parseMeetingPage(
            json(R"({"total": "7", "sessions": [{"id": "a", "created_at": "2024-05-01"}]})"));
        QCOMPARE(counted.total, 1);
        QVERIFY(!counted.truncated());

        QCOMPARE(parseMeetingPage(json(R"([{"id": "a"}])")).total, 0);
        // "sessions" has to be an array; an object in its place gives an empty list, not an error.
        QVERIFY(parseMeetingPage(json(R"({"sessions": {"id": "a"}, "total": 3})")).meetings.isEmpty());
    }

    // parseList looks up an array by key and runs the converter over it; elements for which the
    // converter returns nothing are left out. Here just the first of four has both a text user_id
    // and a username.
    void parseListKeepsConvertedElements()
    {
        const auto shares = parseList<SessionShare>(json(R"({"shares": [{"user_id": "u1", "username": "anna"},
            {"user_id": "u2"}, {"user_id": 3, "username": "x"}, null]})"),
            u"shares", &SessionShare::tryFrom);
        QCOMPARE(shares.size(), 1);
        // The outer parentheses are needed because the preprocessor would split the macro argument
        // at the comma inside the braces.
        QCOMPARE(shares.first(), (SessionShare { u"u1"_s, u"anna"_s }));
        QVERIFY((parseList<SessionShare>(json(R"({"shares": "none"})"), u"shares", &SessionShare::tryFrom))
                    .isEmpty());
        // The element itself would convert, but a bare array has no key to look under, so the list
        // stays empty.
        QVERIFY((parseList<SessionShare>(
                     json(R"([{"user_id": "u1", "username": "a"}])"), u"shares", &SessionShare::tryFrom))
                    .isEmpty());
    }

    // An artifact needs a non-empty id and a non-empty type, which drops the last three of seven
    // entries. Broken version or metadata values don't drop one.
    void artifacts()
    {
        const QList<MeetingArtifact> artifacts = parseArtifacts(json(R"({"artifacts": [
            {"id": "t1", "type": "transcript", "version": 1},
            {"id": "t3", "type": "transcript", "version": 3.7, "metadata": {"duration": 12.3456}},
            {"id": "t3b", "type": "transcript", "version": 3},
            {"id": "a", "type": "audio", "metadata": "x", "file_size_bytes": 10},
            {"id": "", "type": "audio"},
            {"id": "b", "type": ""},
            {"type": "audio"}]})"));
        QCOMPARE(artifacts.size(), 4);
        const auto transcript = latestOfType(artifacts, kTranscriptArtifact);
        QVERIFY(transcript);
        QCOMPARE(transcript->id, u"t3"_s); // version 3 beats 1; the first of two 3s stays
        // Rounded, not cut: 12.3456 s is 12345.6 ms and becomes 12346 ms.
        QCOMPARE(transcript->duration(), std::optional<milliseconds>(12346ms));
        const auto audio = latestOfType(artifacts, kAudioArtifact);
        QVERIFY(audio);
        QCOMPARE(audio->version, 1); // no version: 1
        // Metadata that is not an object is read as empty, and with it the duration is absent,
        // while the artifact stays usable.
        QVERIFY(audio->metadata.isEmpty());
        QVERIFY(!audio->duration());
        QVERIFY(!latestOfType(artifacts, u"video"));
        QVERIFY(parseArtifacts(json(R"({"items": []})")).isEmpty());
        QVERIFY(parseArtifacts(QJsonValue(u"artifacts"_s)).isEmpty());
    }

    // Ids come from the server and are put into a path, so a slash or question mark in them must
    // not change which address is called: "../x" stays one segment as "..%2Fx", and "?" does not
    // start a query.
    void downloadPathEncodesBothIds()
    {
        QCOMPARE(downloadPathFor(u"m-1", u"a-1"), u"/api/v1/sessions/m-1/artifacts/a-1/download"_s);
        QCOMPARE(downloadPathFor(u"../x", u"a?b"), u"/api/v1/sessions/..%2Fx/artifacts/a%3Fb/download"_s);
    }

    void pathSegment_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("segment");
        QTest::newRow("plain") << u"abc-DEF_1.2~"_s << QByteArray("abc-DEF_1.2~");
        // Encoding the slashes is enough here: the dots are part of a longer segment and have no
        // meaning of their own.
        QTest::newRow("slash and dots") << u"a/../b"_s << QByteArray("a%2F..%2Fb");
        // A segment that is exactly "." or ".." is a step within the path, so in these two cases
        // the dots are encoded although they are otherwise left alone.
        QTest::newRow("dot dot") << u".."_s << QByteArray("%2E%2E");
        QTest::newRow("dot") << u"."_s << QByteArray("%2E");
        QTest::newRow("query and fragment") << u"x?y=1#z"_s << QByteArray("x%3Fy%3D1%23z");
        // The percent sign itself has to be encoded, or a value containing "%2F" would be decoded
        // to something it never was.
        QTest::newRow("percent") << u"50%"_s << QByteArray("50%25");
        QTest::newRow("blank and line break") << u"a b\r\n"_s << QByteArray("a%20b%0D%0A");
        // Encoding works on the UTF-8 bytes, so one letter can become two escapes.
        QTest::newRow("umlaut") << u"ä"_s << QByteArray("%C3%A4");
    }
    void pathSegment()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, segment);
        QCOMPARE(mebrix::transport::pathSegment(value), segment);
    }

    void transcript_data()
    {
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<QStringList>("texts");
        // Text is trimmed, and entries whose text is blank, not a string or not in an object are
        // skipped. The last entry has nothing but text, which is enough for a fragment.
        QTest::newRow("array") << json(
            R"([{"text": " Hallo ", "offset_sec": 1.5, "chunk_index": 2, "language": "de"},
            {"text": "   "}, {"text": 5}, "x", {"text": "Tschüss"}])")
                               << QStringList { u"Hallo"_s, u"Tschüss"_s };
        // The transcript may arrive as a string that holds JSON; it is then parsed a second time.
        // Plain prose in the same place, as in the next row, gives no fragments.
        QTest::newRow("JSON as text") << QJsonValue(uR"([{"text": "eins"}])"_s) << QStringList { u"eins"_s };
        QTest::newRow("not JSON") << QJsonValue(u"Sprecher 1: Hallo"_s) << QStringList {};
        // The array must be the top level; it is not looked for inside a wrapping object.
        QTest::newRow("object") << json(R"({"segments": [{"text": "a"}]})") << QStringList {};
        QTest::newRow("none") << QJsonValue(QJsonValue::Undefined) << QStringList {};
    }
    void transcript()
    {
        QFETCH(QJsonValue, body);
        QFETCH(QStringList, texts);
        QStringList got;
        for (const TranscriptFragment& fragment : parseTranscriptSegments(body))
            got.append(fragment.text);
        QCOMPARE(got, texts);
    }

    void fragmentFields()
    {
        const auto fragments = parseTranscriptSegments(json(
            R"([{"text": "a", "offset_sec": 1.2345, "chunk_index": 4.9}, {"text": "b", "offset_sec": "3"}])"));
        QCOMPARE(fragments.size(), 2);
        QCOMPARE(fragments.at(0).offsetSeconds, std::optional<double>(1.2345));
        // The index is cut, 4.9 to 4, while the start below is rounded: 1.2345 s is 1234.5 ms and
        // becomes 1235 ms.
        QCOMPARE(fragments.at(0).chunkIndex, std::optional<int>(4));
        QCOMPARE(fragments.at(0).start(), 1235ms);
        QVERIFY(!fragments.at(1).offsetSeconds);
        // An offset given as text is not converted. The fragment then starts at 0 ms, so callers
        // who need to know whether a time was given must look at offsetSeconds.
        QCOMPARE(fragments.at(1).start(), 0ms);
    }

    // The segment being played is the one whose start is the latest not after the position; -1
    // means that none has begun.
    void segmentIndexAt_data()
    {
        QTest::addColumn<QList<milliseconds>>("starts");
        QTest::addColumn<milliseconds>("position");
        QTest::addColumn<int>("index");
        const QList<milliseconds> starts { 0ms, 5000ms, 5000ms, 9000ms };
        // Starts 1 and 2 are both 5000 ms, and the later index wins. A search that stopped at the
        // first match would return 1.
        QTest::newRow("between equal starts and next") << starts << milliseconds(6000) << 2;
        // A start belongs to its own segment, so the comparison includes equality.
        QTest::newRow("exactly on a start") << starts << milliseconds(9000) << 3;
        QTest::newRow("at zero") << starts << milliseconds(0) << 0;
        QTest::newRow("before the first")
            << QList<milliseconds> { 1000ms, 2000ms } << milliseconds(500) << -1;
        QTest::newRow("empty") << QList<milliseconds> {} << milliseconds(500) << -1;
        // The starts need not be sorted: 8000 at the front must not end the search, since 4000 at
        // index 2 is still not after 5000.
        QTest::newRow("unsorted") << QList<milliseconds> { 8000ms, 2000ms, 4000ms } << milliseconds(5000)
                                  << 2;
    }
    void segmentIndexAt()
    {
        QFETCH(QList<milliseconds>, starts);
        QFETCH(milliseconds, position);
        QFETCH(int, index);
        // Inside this slot the bare name would find the slot itself, so the free function has to
        // be qualified.
        QCOMPARE(mebrix::meetings::segmentIndexAt(starts, position), index);
    }

    // Whatever is not known counts as permission: viewer, owner or project right. A refusal needs
    // a known viewer who is not the known owner, together with either no project or a project
    // right known to be false.
    void permissions_data()
    {
        QTest::addColumn<std::optional<QString>>("viewer");
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<std::optional<bool>>("projectRight");
        QTest::addColumn<bool>("allowed");
        using V = std::optional<QString>;
        QTest::newRow("viewer unknown")
            << V() << fromText(R"({"owner_id": "o"})") << std::optional<bool>(false) << true;
        QTest::newRow("owner unknown") << V(u"v"_s) << QJsonObject {} << std::optional<bool>(false) << true;
        // Ownership comes before the project: the owner is allowed even where the project right is
        // false.
        QTest::newRow("own meeting") << V(u"o"_s) << fromText(R"({"owner_id": "o", "project_id": "p"})")
                                     << std::optional<bool>(false) << true;
        // The project right is true but the meeting belongs to no project, so it has nothing to
        // apply to.
        QTest::newRow("other's, no project")
            << V(u"v"_s) << fromText(R"({"owner_id": "o"})") << std::optional<bool>(true) << false;
        QTest::newRow("project lead") << V(u"v"_s) << fromText(R"({"owner_id": "o", "project_id": "p"})")
                                      << std::optional<bool>(true) << true;
        QTest::newRow("no project right") << V(u"v"_s) << fromText(R"({"owner_id": "o", "project_id": "p"})")
                                          << std::optional<bool>(false) << false;
        // The empty optional is not the same as false here: the row above refuses, this one
        // allows.
        QTest::newRow("project right unknown")
            << V(u"v"_s) << fromText(R"({"owner_id": "o", "project_id": "p"})") << std::optional<bool>()
            << true;
    }
    void permissions()
    {
        QFETCH(std::optional<QString>, viewer);
        QFETCH(QJsonObject, extra);
        QFETCH(std::optional<bool>, projectRight);
        QFETCH(bool, allowed);
        const auto meeting = Meeting::tryFrom(meetingWith(extra));
        QVERIFY(meeting);
        // The three permissions follow one rule and change together, so one expected value fills
        // them all.
        QCOMPARE(MeetingPermissions::of(viewer, *meeting, projectRight),
            (MeetingPermissions { allowed, allowed, allowed }));
    }

    void title_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("sent"); // empty: refused
        QTest::newRow("trimmed") << u"  Planung \n"_s << u"Planung"_s;
        QTest::newRow("blanks") << u" \t "_s << QString();
        // Titles are cut at 200 characters and not refused. The count goes by code points: in the
        // last row 199 letters plus one emoji make 200, although that is 201 UTF-16 units, and the
        // second emoji is dropped whole.
        QTest::newRow("250 characters") << QString(250, u'x') << QString(200, u'x');
        QTest::newRow("200 characters") << QString(200, u'y') << QString(200, u'y');
        // 199 letters and an emoji (two UTF-16 units) fit; the cut never halves the emoji.
        QTest::newRow("emoji at the edge") << QString(199, u'z') + u"😀😀"_s << QString(199, u'z') + u"😀"_s;
    }
    void title()
    {
        QFETCH(QString, title);
        QFETCH(QString, sent);
        // An empty optional means there is nothing to send; a title made of blanks ends up there
        // after trimming.
        const auto normalized = SessionsClient::normalizedTitle(title);
        QCOMPARE(normalized.has_value(), !sent.isEmpty());
        if (normalized)
            QCOMPARE(*normalized, sent);
    }

    // Transport failures go in, meeting failures come out. The server's own words are kept for 403
    // and 409, where they explain the refusal, while 404 gets a fixed sentence in place of "Not
    // Found".
    void guardMapping_data()
    {
        using namespace mebrix::transport;
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("message");
        QTest::newRow("403") << std::make_exception_ptr(AuthServerException(403, u"Nicht Ihr Meeting."_s))
                             << u"MeetingForbiddenException"_s << u"Nicht Ihr Meeting."_s;
        QTest::newRow("404") << std::make_exception_ptr(AuthServerException(404, u"Not Found"_s))
                             << u"MeetingNotFoundException"_s << u"Dieses Meeting gibt es nicht mehr."_s;
        QTest::newRow("409") << std::make_exception_ptr(AuthServerException(409, u"Wird verarbeitet."_s))
                             << u"MeetingRuleException"_s << u"Wird verarbeitet."_s;
        // Statuses without a type of their own become the general MeetingException with the
        // transport message. The expected text is taken from the transport exception, so rewording
        // it there does not break this row.
        QTest::newRow("500") << std::make_exception_ptr(AuthServerException(500, u"kaputt"_s))
                             << u"MeetingException"_s << AuthServerException(500, u"kaputt"_s).message();
        // The detail "x" does not appear in the message, unlike in the network row, where the
        // detail is appended.
        QTest::newRow("pin")
            << std::make_exception_ptr(AuthPinMismatchException(u"x"_s)) << u"MeetingPinMismatchException"_s
            << u"Verbindung abgelehnt: das Zertifikat passt nicht zum gepinnten Fingerprint."_s;
        QTest::newRow("network") << std::make_exception_ptr(AuthNetworkException(u"Verbindung abgerissen"_s))
                                 << u"MeetingNetworkException"_s
                                 << u"Die Appliance war nicht erreichbar: Verbindung abgerissen"_s;
        QTest::newRow("token") << std::make_exception_ptr(AuthTokenRejectedException())
                               << u"MeetingException"_s << AuthTokenRejectedException().message();
        // The 404 in this exception must not lead to "not found": it was not the appliance's
        // answer about a meeting, so it is the exception type that decides, not the number.
        QTest::newRow("not mebrix") << std::make_exception_ptr(AuthNotMebrixException(404))
                                    << u"MeetingException"_s << AuthNotMebrixException(404).message();
        // A failure that already belongs to the meeting family goes through with its text
        // unchanged and is not wrapped again.
        QTest::newRow("own family") << std::make_exception_ptr(MeetingException::notAMeeting())
                                    << u"MeetingException"_s << u"Die Antwort war kein Meeting."_s;
    }
    void guardMapping()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, type);
        QFETCH(QString, message);
        QString other;
        // The text in other is printed if no application failure was caught, so a wrong exception
        // type shows up in the test log.
        const auto mapped = mebrix::testing::appFailureOf(guardMeetingRequest(throwing(failure)), &other);
        QVERIFY2(mapped, qPrintable(other));
        // Types are compared by name because catching the base class would also accept a derived
        // one, and the 500 row could not be told from the 403 row.
        QCOMPARE(mapped->type, type);
        QCOMPARE(mapped->message, message);
    }

    // The guard translates the failures it knows and hands on the rest. A programming error must
    // keep its type and not appear to the user as a meeting problem.
    void guardLetsOtherFailuresThrough()
    {
        try {
            mebrix::testing::run(
                guardMeetingRequest(throwing(std::make_exception_ptr(std::runtime_error("x")))));
            // Reached only if the guard swallowed the exception. Had it been translated to another
            // type, the catch below would not match and the test would fail as well.
            QFAIL("nothing thrown");
        } catch (const std::runtime_error&) {
        }
    }

    // These texts are shown to users, so they are compared word for word; a change of wording has
    // to be made here too.
    void exceptionTexts()
    {
        const MeetingNotFoundException notFound;
        QCOMPARE(notFound.hint(), u"Es wurde vermutlich auf einem anderen Gerät gelöscht."_s);
        const MeetingPinMismatchException pin;
        QCOMPARE(pin.hint(),
            u"Entweder hat die Appliance ein neues Zertifikat bekommen oder es antwortet ein fremdes Gerät."_s);
        QCOMPARE(MeetingException::emptyTitle().message(), u"Ein Titel darf nicht leer sein."_s);
        // The message already says all there is to do, and an empty hint is how a caller sees that
        // there is no second line to show.
        QVERIFY(MeetingException::emptyTitle().hint().isEmpty());
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include belongs after the class,
// because Q_OBJECT is used in this source file and the generated code needs the full definition.
QTEST_GUILESS_MAIN(TestMeetingRecords)
#include "test_meeting_records.moc"
