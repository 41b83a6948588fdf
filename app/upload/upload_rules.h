#pragma once

#include "upload/upload_failure.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace mebrix::upload {

// The rules around an audio upload: which files qualify, their types, the title, the wire format
// of the multipart body and what the appliance's answers mean.

// The part after the last "." of the last path segment ("/" and "\" both separate), lower-cased;
// empty without a dot or with nothing after it.
QString uploadExtensionOf(const QString& path);
// wav, mp3, m4a, aac, ogg, oga, opus, flac, webm, mp4.
bool isUploadableAudio(const QString& path);
// The part's Content-Type for a file name ("audio/wav", …, "application/octet-stream").
QString uploadMimeFor(const QString& path);
// The last path segment ("/" and "\" both separate).
QString uploadFileNameOf(const QString& path);

// "/api/v1/sessions/" + meeting id (one percent-encoded segment) + "/upload".
QString uploadPathFor(const QString& meetingId);

// The meeting title for a file: the name without its extension, "_" as blanks, trimmed, at most
// 200 characters; the fallback when nothing remains (also for a name that is only ".wav").
QString uploadTitleFrom(const QString& fileName, const QString& fallback);

UploadFailure uploadFailureFor(int status, const QString& body);
// Whether the meeting created for a failed upload stays empty (and is deleted).
bool leavesEmptyMeeting(UploadFailure failure);

// "500 B", "1,50 kB", "150 kB", "1,00 MB", "2048 GB" (a comma in both languages).
QString uploadSizeLabel(qint64 bytes);

// "----mebrix" and the time in microseconds as lower-case hexadecimal.
QString uploadBoundary(qint64 microsecondsSinceEpoch);
// The file name as it may stand in the part head: double quotes become apostrophes, CR and LF blanks.
QString uploadSafeFileName(const QString& fileName);
// The part head up to and including its empty line (UTF-8).
QByteArray uploadPartHead(const QString& boundary, const QString& fileName, const QString& mimeType);
// CR LF "--" boundary "--" CR LF.
QByteArray uploadPartTail(const QString& boundary);

} // namespace mebrix::upload
