#include "recording/kept_recordings.h"

#include "platform/private_files.h"

#include "meetings/meeting_artifact.h"
#include "meetings/sessions_client.h"
#include "transport/request_log.h"
#include "json/ordered_json_writer.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <thread>

using namespace Qt::StringLiterals;

namespace mebrix::recording {

namespace {

constexpr std::chrono::milliseconds kSweepTimeout { 15000 };

// WAV files this process is writing right now: recovery leaves them alone.
QSet<QString>& openFiles()
{
    static QSet<QString> files;
    return files;
}

void changed()
{
    Q_EMIT KeptRecordingsNotifier::instance().changed();
}

QByteArray recordJson(const KeptRecording& r)
{
    return json::OrderedJsonWriter()
               .add(u"v", 1)
               .add(u"meeting_id", r.meetingId)
               .add(u"started_at", r.startedAt.toString(Qt::ISODateWithMs))
               .add(u"stream_broken", r.streamBroken)
               .add(u"finished", r.finished)
               .add(u"unconfirmed", r.unconfirmed)
               .add(u"uploaded_to", r.uploadedTo)
               .toJson()
        + '\n';
}

std::optional<KeptRecording> readRecord(const QString& recordPath)
{
    QFile file(recordPath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    if (o.value(u"v"_s).toInt() != 1 || !o.value(u"meeting_id"_s).isString())
        return std::nullopt;
    KeptRecording r;
    r.meetingId = o.value(u"meeting_id"_s).toString();
    r.startedAt = QDateTime::fromString(o.value(u"started_at"_s).toString(), Qt::ISODateWithMs).toLocalTime();
    r.streamBroken = o.value(u"stream_broken"_s).toBool();
    r.finished = o.value(u"finished"_s).toBool();
    r.unconfirmed = o.value(u"unconfirmed"_s).toBool();
    if (o.value(u"uploaded_to"_s).isString())
        r.uploadedTo = o.value(u"uploaded_to"_s).toString();
    const QFileInfo info(recordPath);
    r.path = info.dir().filePath(info.completeBaseName() + u".wav"_s);
    const QFileInfo wav(r.path);
    if (!wav.exists())
        return std::nullopt;
    r.audioBytes = std::max<qint64>(0, wav.size() - WavSpool::kHeaderSize) / 2 * 2;
    return r;
}

bool writeRecordFile(const QString& recordPath, const KeptRecording& r)
{
    QSaveFile file(recordPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(recordJson(r));
    if (!file.commit())
        return false;
    QFile::setPermissions(recordPath, platform::kPrivateFile);
    return true;
}

QString recordPathOf(const KeptRecording& r)
{
    const QFileInfo info(r.path);
    return info.dir().filePath(info.completeBaseName() + u".json"_s);
}

} // namespace

KeptRecordingsNotifier& KeptRecordingsNotifier::instance()
{
    static KeptRecordingsNotifier notifier;
    return notifier;
}

// --- writer

KeptRecordingWriter::KeptRecordingWriter(KeptRecording recording, QString recordPath)
    : m_recording(std::move(recording))
    , m_recordPath(std::move(recordPath))
{
    QObject::connect(&m_spool, &QueuedWavSpool::writeFailed, &m_spool, [this] {
        transport::RequestLog::instance().note(
            u"Lokale Aufnahme: Schreiben fehlgeschlagen, die Datei waechst nicht mehr ("_s + m_recording.path
            + u')');
        if (m_onWriteFailure)
            m_onWriteFailure();
    });
}

KeptRecordingWriter::~KeptRecordingWriter()
{
    // Not finished: the file stays readable, the record says the recording ended abnormally.
    m_spool.close();
    openFiles().remove(m_recording.path);
}

bool KeptRecordingWriter::writeRecord()
{
    return writeRecordFile(m_recordPath, m_recording);
}

void KeptRecordingWriter::append(const QByteArray& pcm16)
{
    // A failure is reported once, through writeFailed.
    if (m_spool.isOpen())
        m_spool.append(pcm16);
}

void KeptRecordingWriter::markStreamBroken()
{
    if (m_recording.streamBroken)
        return;
    m_recording.streamBroken = true;
    writeRecord();
    changed();
}

void KeptRecordingWriter::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    // "Finished" only once the bytes are on the disk.
    const bool closed = m_spool.close();
    openFiles().remove(m_recording.path);
    m_recording.audioBytes = m_spool.dataBytes();
    m_recording.finished = closed;
    if (!closed)
        transport::RequestLog::instance().note(
            u"Lokale Aufnahme: Datentraeger schreibt nicht rechtzeitig zu Ende ("_s + m_recording.path
            + u')');
    writeRecord();
    changed();
}

// --- folder

KeptRecordings::KeptRecordings()
    : KeptRecordings(defaultFolder())
{
}

KeptRecordings::KeptRecordings(QString folder)
    : m_folder(std::move(folder))
{
}

QString KeptRecordings::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(u"aufnahmen"_s);
}

QList<KeptRecording> KeptRecordings::list() const
{
    QList<KeptRecording> out;
    const QDir dir(m_folder);
    for (const QString& name : dir.entryList({ u"*.json"_s }, QDir::Files)) {
        if (auto r = readRecord(dir.filePath(name)))
            out << *r;
    }
    std::stable_sort(out.begin(), out.end(),
        [](const KeptRecording& a, const KeptRecording& b) { return a.startedAt > b.startedAt; });
    return out;
}

QList<KeptRecording> KeptRecordings::pendingUpload() const
{
    QList<KeptRecording> out;
    for (const auto& r : list()) {
        if (r.needsUpload() && !openFiles().contains(r.path))
            out << r;
    }
    return out;
}

std::optional<KeptRecording> KeptRecordings::forMeeting(const QString& meetingId) const
{
    for (const auto& r : list()) {
        if (r.meetingId == meetingId)
            return r;
    }
    return std::nullopt;
}

std::unique_ptr<KeptRecordingWriter> KeptRecordings::begin(
    const QString& meetingId, const QDateTime& startedAt) const
{
    if (!platform::makePrivateFolder(m_folder)) {
        transport::RequestLog::instance().note(
            u"Lokale Aufnahme: Ordner nicht anlegbar ("_s + m_folder + u')');
        return nullptr;
    }
    // The meeting id comes from the appliance: it only names the file through a hash.
    const QString stem = startedAt.toString(u"yyyyMMdd-HHmmss"_s) + u'-'
        + QString::fromLatin1(
            QCryptographicHash::hash(meetingId.toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
    const QDir dir(m_folder);
    KeptRecording r;
    r.meetingId = meetingId;
    r.startedAt = startedAt;
    r.path = dir.filePath(stem + u".wav"_s);
    const QString recordPath = dir.filePath(stem + u".json"_s);
    std::unique_ptr<KeptRecordingWriter> writer(new KeptRecordingWriter(r, recordPath));
    // The record first: a WAV is only ever listed with it.
    if (!writer->writeRecord() || !writer->m_spool.open(r.path)) {
        QFile::remove(recordPath);
        QFile::remove(r.path);
        transport::RequestLog::instance().note(u"Lokale Aufnahme: Datei nicht anlegbar ("_s + r.path + u')');
        return nullptr;
    }
    openFiles().insert(r.path);
    changed();
    return writer;
}

int KeptRecordings::recoverInterrupted() const
{
    int repaired = 0;
    for (const auto& r : list()) {
        if (r.finished || openFiles().contains(r.path))
            continue;
        if (WavSpool::repair(r.path))
            ++repaired;
    }
    if (repaired > 0)
        changed();
    return repaired;
}

QCoro::Task<int> KeptRecordings::recoverInterruptedOffThread() const
{
    QStringList paths;
    for (const auto& r : list()) {
        if (!r.finished && !openFiles().contains(r.path))
            paths << r.path;
    }
    if (paths.isEmpty())
        co_return 0;
    for (const QString& path : std::as_const(paths))
        openFiles().insert(path);
    QPromise<int> promise;
    QFuture<int> repairing = promise.future();
    promise.start();
    std::thread([paths, promise = std::move(promise)]() mutable {
        int repaired = 0;
        for (const QString& path : paths) {
            if (WavSpool::repair(path))
                ++repaired;
        }
        promise.addResult(repaired);
        promise.finish();
    }).detach();
    const int repaired = co_await repairing;
    for (const QString& path : std::as_const(paths))
        openFiles().remove(path);
    changed();
    co_return repaired;
}

bool KeptRecordings::covers(
    std::optional<std::chrono::milliseconds> artifact, std::chrono::milliseconds local)
{
    return artifact && *artifact + kCoverTolerance >= local;
}

bool KeptRecordings::markUploaded(const QString& meetingId, const QString& intoMeeting) const
{
    bool any = false;
    for (auto r : list()) {
        if (r.meetingId != meetingId || openFiles().contains(r.path))
            continue;
        r.uploadedTo = intoMeeting;
        any = writeRecordFile(recordPathOf(r), r) || any;
    }
    if (any)
        changed();
    return any;
}

bool KeptRecordings::remove(const QString& meetingId) const
{
    bool any = false;
    for (const auto& r : list()) {
        if (r.meetingId != meetingId || openFiles().contains(r.path))
            continue;
        QFile::remove(r.path);
        QFile::remove(recordPathOf(r));
        any = true;
    }
    if (any)
        changed();
    return any;
}

QCoro::Task<int> KeptRecordings::sweep(transport::PinnedConnection connection, QDateTime now) const
{
    const QString folder = m_folder;
    int removed = 0;
    const QDir dir(folder);
    // Half-made pairs: a record whose WAV is gone, a WAV without record older than a day.
    for (const QString& name : dir.entryList({ u"*.json"_s }, QDir::Files)) {
        const QString base = QFileInfo(name).completeBaseName();
        if (!dir.exists(base + u".wav"_s))
            QFile::remove(dir.filePath(name));
    }
    for (const QFileInfo& wav : dir.entryInfoList({ u"*.wav"_s }, QDir::Files)) {
        if (!dir.exists(wav.completeBaseName() + u".json"_s) && !openFiles().contains(wav.filePath())
            && wav.lastModified().secsTo(now) > 24 * 3600) {
            QFile::remove(wav.filePath());
            ++removed;
        }
    }
    const meetings::SessionsClient client(std::move(connection), kSweepTimeout);
    bool moved = false;
    for (auto r : KeptRecordings(folder).list()) {
        if (r.needsUpload() || openFiles().contains(r.path))
            continue;
        bool confirmed = false;
        try {
            auto asking = client.artifacts(r.confirmingMeeting());
            const auto artifacts = co_await std::move(asking);
            const auto audio = meetings::latestOfType(artifacts, meetings::kAudioArtifact);
            // Any audio is not enough: a stream that lost its end leaves a shorter artifact.
            confirmed = audio && covers(audio->duration(), r.duration());
        } catch (...) {
            // Not answered now: the next sweep asks again.
        }
        if (confirmed && !openFiles().contains(r.path)) {
            QFile::remove(r.path);
            QFile::remove(recordPathOf(r));
            ++removed;
            continue;
        }
        const bool old = r.startedAt.isValid()
            && r.startedAt.secsTo(now)
                > std::chrono::duration_cast<std::chrono::seconds>(kKeepWholeAtMost).count();
        if (old) {
            // Never confirmed: offered for upload again instead of deleted.
            r.unconfirmed = true;
            r.uploadedTo.reset();
            moved = writeRecordFile(recordPathOf(r), r) || moved;
        }
    }
    if (moved)
        changed();
    if (removed > 0)
        changed();
    co_return removed;
}

} // namespace mebrix::recording
