/*
 * Holds the decisions around an upload as functions of their arguments alone, without network or
 * file access. Names and paths are taken apart by uploadFileNameOf(), on which the extension, the
 * format check, the MIME type and the title build. A request body is uploadPartHead(), the file's
 * bytes, then uploadPartTail(), with the same boundary in both. Answers of the appliance become an
 * UploadFailure, which in turn decides whether the new meeting can go.
 */
#include "upload/upload_rules.h"

#include "transport/path_segment.h"

#include <QStringList>
#include <array>

using namespace Qt::StringLiterals;

namespace mebrix::upload {

namespace {

constexpr int kMaxTitleLength = 200;

} // namespace

QString uploadFileNameOf(const QString& path)
{
    // With no separator both searches give -1, so mid(0) returns the whole name. A path ending in
    // a separator gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

QString uploadExtensionOf(const QString& path)
{
    // Searching the name and not the path keeps a dot in a folder out of it: "v1.2/take" has no
    // extension. A bare ".wav" does count as "wav" here, although uploadTitleFrom() finds no title
    // in it.
    const QString name = uploadFileNameOf(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1).toLower();
}

bool isUploadableAudio(const QString& path)
{
    // Entries must be lower case, as uploadExtensionOf() returns them. A format added here also
    // needs its row in uploadMimeFor(), or it is sent as application/octet-stream.
    static const QStringList accepted { u"wav"_s, u"mp3"_s, u"m4a"_s, u"aac"_s, u"ogg"_s, u"oga"_s, u"opus"_s,
        u"flac"_s, u"webm"_s, u"mp4"_s };
    return accepted.contains(uploadExtensionOf(path));
}

QString uploadMimeFor(const QString& path)
{
    struct Type {
        QStringView extension;
        QStringView mime;
    };
    static constexpr std::array types { Type { u"wav", u"audio/wav" }, Type { u"mp3", u"audio/mpeg" },
        Type { u"m4a", u"audio/mp4" }, Type { u"aac", u"audio/aac" }, Type { u"ogg", u"audio/ogg" },
        Type { u"oga", u"audio/ogg" }, Type { u"opus", u"audio/opus" }, Type { u"flac", u"audio/flac" },
        Type { u"webm", u"audio/webm" }, Type { u"mp4", u"video/mp4" } };
    const QString extension = uploadExtensionOf(path);
    for (const Type& type : types) {
        if (type.extension == extension)
            return type.mime.toString();
    }
    return u"application/octet-stream"_s;
}

QString uploadPathFor(const QString& meetingId)
{
    // The id as one path segment: whatever it holds, the request reaches this meeting's upload.
    return u"/api/v1/sessions/"_s + QString::fromLatin1(transport::pathSegment(meetingId)) + u"/upload"_s;
}

QString uploadTitleFrom(const QString& fileName, const QString& fallback)
{
    QString name = uploadFileNameOf(fileName);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the last extension goes: "team_call.v2.mp3" becomes "team call.v2". A name whose only
    // dot comes first is all extension and is cleared, which leads to the fallback.
    if (dot >= 1)
        name.truncate(dot);
    else if (dot == 0)
        name.clear();
    name.replace(u'_', u' ');
    name = name.trimmed();
    if (name.isEmpty())
        return fallback;
    if (name.size() > kMaxTitleLength)
        name.truncate(kMaxTitleLength);
    return name;
}

UploadFailure uploadFailureFor(int status, const QString& body)
{
    // The status decides first; the body is searched only for codes not listed here. A 400 whose
    // body contains "unsupported_audio" thus becomes unsupportedFormat, while a 413 stays tooLarge
    // whatever its body says.
    switch (status) {
    case 404:
        return UploadFailure::unsupportedDevice;
    case 409:
        return UploadFailure::alreadyHasAudio;
    case 413:
        return UploadFailure::tooLarge;
    case 415:
        return UploadFailure::unsupportedFormat;
    default:
        break;
    }
    return body.contains(u"unsupported_audio"_s) ? UploadFailure::unsupportedFormat : UploadFailure::other;
}

// True lets the meeting be deleted, so a new failure belongs there only if it rules out stored
// audio. An unexplained failure (other) gives false and the meeting is kept.
bool leavesEmptyMeeting(UploadFailure failure)
{
    switch (failure) {
    case UploadFailure::tooLarge:
    case UploadFailure::unsupportedFormat:
    case UploadFailure::unsupportedDevice:
    case UploadFailure::unreadable:
    case UploadFailure::empty:
        return true;
    case UploadFailure::alreadyHasAudio:
    case UploadFailure::other:
        break;
    }
    return false;
}

QString uploadSizeLabel(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + u" B"_s;
    static const std::array<QString, 3> units { u"kB"_s, u"MB"_s, u"GB"_s };
    double value = double(bytes) / 1024.0;
    std::size_t unit = 0;
    // Stops at the last unit, so larger sizes grow in GB instead of running past the array.
    while (value >= 1024.0 && unit + 1 < units.size()) {
        value /= 1024.0;
        ++unit;
    }
    // Fewer decimals as the number grows: 1536 bytes are 1.5 and read "1,50 kB", 153600 bytes are
    // 150 and read "150 kB".
    const int decimals = value >= 100.0 ? 0 : value >= 10.0 ? 1 : 2;
    QString number = QString::number(value, 'f', decimals);
    number.replace(u'.', u',');
    return number + u' ' + units[unit];
}

QString uploadBoundary(qint64 microsecondsSinceEpoch)
{
    return u"----mebrix"_s + QString::number(microsecondsSinceEpoch, 16);
}

QString uploadSafeFileName(const QString& fileName)
{
    QString safe = fileName;
    safe.replace(u'"', u'\'');
    safe.replace(u'\r', u' ');
    safe.replace(u'\n', u' ');
    return safe;
}

// The file name is made safe first because a quote or line break in it would end the filename
// parameter or the header line early.
QByteArray uploadPartHead(const QString& boundary, const QString& fileName, const QString& mimeType)
{
    const QString head = u"--"_s + boundary + u"\r\n"_s
        + u"Content-Disposition: form-data; name=\"file\"; filename=\""_s + uploadSafeFileName(fileName)
        + u"\"\r\n"_s + u"Content-Type: "_s + mimeType + u"\r\n\r\n"_s;
    return head.toUtf8();
}

QByteArray uploadPartTail(const QString& boundary)
{
    // The leading CR LF belongs to the delimiter and not to the file, so the file's bytes go out
    // unchanged before it.
    return (u"\r\n--"_s + boundary + u"--\r\n"_s).toUtf8();
}

} // namespace mebrix::upload
