// Every tolerant reader of the meeting contract and the audio download's progress takes any JSON
// the appliance (or anything at its address) sends: no crash, no exception, and what it keeps obeys
// its rules.
#include "meetings/audio_download.h"
#include "meetings/meeting.h"
#include "meetings/meeting_artifact.h"
#include "meetings/meeting_page.h"
#include "meetings/meeting_permissions.h"
#include "meetings/parse_list.h"
#include "meetings/server_time.h"
#include "meetings/session_share.h"
#include "meetings/transcript_fragment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <cstdlib>

using namespace mebrix::meetings;

namespace {

// Calls abort() instead of using assert(), which NDEBUG would compile away. libFuzzer treats the
// abort as a crash and keeps the input that caused it.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// An empty result is a valid answer here. The rules below apply only to a meeting the reader chose
// to keep, so malformed JSON passes by being dropped.
void readMeeting(const QJsonValue& value)
{
    const auto meeting = Meeting::tryFrom(value);
    if (!meeting)
        return;
    check(!meeting->id.isEmpty() && !meeting->title.isEmpty() && meeting->createdAt.isValid());
    // The title is either trimmed or taken over from the id as it stands: id " a " with title " a
    // " passes through the second half, although its trimmed form is "a".
    check(meeting->title == meeting->title.trimmed() || meeting->title == meeting->id);
    if (meeting->processingStage == ProcessingStage::failed)
        check(!meeting->isProcessing());
    if (meeting->processingProgress) {
        check(meeting->processingProgress->total.count() >= 0);
        // fraction() may be empty, for instance without a usable total. When it has a value, both
        // ends of 0 to 1 are allowed.
        if (const auto fraction = meeting->processingProgress->fraction())
            check(*fraction >= 0.0 && *fraction <= 1.0);
    }
    if (meeting->projectId)
        check(!meeting->projectId->isEmpty());
    if (meeting->owner)
        check(!meeting->owner->name.isEmpty());
    // The meeting's own ownerId goes in as the first argument, so the right to delete must follow
    // whatever else the JSON held.
    const auto permissions = MeetingPermissions::of(meeting->ownerId, *meeting, std::nullopt);
    check(permissions.mayDelete);
}

// Hands one value to every reader regardless of its shape, so an object meant for one parser also
// reaches the others.
void readAll(const QJsonValue& value)
{
    readMeeting(value);
    const MeetingPage page = parseMeetingPage(value);
    for (const Meeting& meeting : page.meetings)
        readMeeting(QJsonValue(meeting.id)); // a text is never a meeting
    // Truncated means strictly fewer meetings than the total: 20 of 50 is truncated, 50 of 50 is
    // not.
    check(page.truncated() == (page.meetings.size() < page.total));

    const QList<MeetingArtifact> artifacts = parseArtifacts(value);
    for (const MeetingArtifact& artifact : artifacts) {
        check(!artifact.id.isEmpty() && !artifact.type.isEmpty());
        if (const auto duration = artifact.duration())
            check(duration->count() >= 0);
        // The same id fills both places of the path, so an id containing "../" must not come out
        // as a bare parent segment in either.
        check(!downloadPathFor(artifact.id, artifact.id).contains(QStringLiteral("/../")));
    }
    for (const QString& type : { QStringLiteral("audio"), QStringLiteral("transcript") }) {
        if (const auto latest = latestOfType(artifacts, type))
            check(latest->type == type);
    }

    const QList<TranscriptFragment> fragments = parseTranscriptSegments(value);
    for (const TranscriptFragment& fragment : fragments)
        check(!fragment.text.isEmpty() && fragment.text == fragment.text.trimmed());
    const auto starts = fragmentStarts(fragments);
    for (const auto position : { std::chrono::milliseconds(0), std::chrono::milliseconds(60000) }) {
        // -1 means that no fragment has started by this position. With a single start at 5000 ms,
        // position 0 has to give -1, because starts[0] would break the check below.
        const int index = segmentIndexAt(starts, position);
        check(index >= -1 && index < starts.size());
        if (index >= 0)
            check(starts[index] <= position);
    }

    for (const SessionShare& share : parseList<SessionShare>(value, u"shares", &SessionShare::tryFrom))
        check(!share.userId.isNull());
    (void)PublicUser::tryFrom(value);
    (void)ProcessingProgress::tryFrom(value);
    if (const auto time = parseServerTime(value))
        check(time->isValid());

    // Every member of an object or array goes through the record readers as well.
    if (value.isObject()) {
        // Kept in a local because toObject() returns a new object; begin() and end() must come
        // from the same one.
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            readMeeting(it.value());
            (void)parseServerTime(it.value());
            (void)MeetingArtifact::tryFrom(it.value());
            (void)TranscriptFragment::tryFrom(it.value());
            (void)PublicUser::tryFrom(it.value());
            (void)ProcessingProgress::tryFrom(it.value());
            (void)meetingStatusFromCode(it.value());
            (void)processingStageFromCode(it.value());
        }
    } else if (value.isArray()) {
        // Goes one level down only and does not call readAll() again, so the depth of the input
        // causes no recursion here.
        for (const QJsonValue& element : value.toArray()) {
            readMeeting(element);
            (void)MeetingArtifact::tryFrom(element);
            (void)SessionShare::tryFrom(element);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The fuzzer's buffer has a length but no terminating zero, so the size is passed explicitly
    // and the bytes are copied.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The transcript file as raw text (not JSON, not UTF-8, anything).
    for (const TranscriptFragment& fragment : parseTranscriptSegments(QByteArrayView(bytes)))
        check(!fragment.text.isEmpty());
    // Invalid UTF-8 becomes replacement characters instead of an error, so arbitrary bytes still
    // reach the text readers.
    const QString text = QString::fromUtf8(bytes);
    (void)parseServerTime(QJsonValue(text));
    (void)parseTranscriptSegments(QJsonValue(text));

    // Bytes that are not JSON give a null document, which is neither object nor array, and
    // readAll() is skipped.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isObject())
        readAll(QJsonValue(document.object()));
    else if (document.isArray())
        readAll(QJsonValue(document.array()));

    // The expected length runs from -3 to 3, covering unknown, zero and too small. Size 13 gives
    // 13 % 7 - 3 = 3, so 13 bytes received of 3 announced must still stay at or below 1.0.
    const AudioDownloadProgress progress { qint64(size), qint64(size % 7) - 3 };
    if (const auto fraction = progress.fraction())
        check(*fraction >= 0.0 && *fraction <= 1.0);
    return 0;
}
