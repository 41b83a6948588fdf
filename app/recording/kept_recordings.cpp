#include "recording/kept_recordings.h"

#include "platform/private_files.h"

#include "meetings/meeting_artifact.h"
#include "meetings/sessions_client.h"
#include "transport/fingerprint.h"
#include "transport/request_log.h"
#include "json/ordered_json_writer.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <vector>

using namespace Qt::StringLiterals;

namespace mebrix::recording {

namespace {

constexpr std::chrono::milliseconds kSweepTimeout { 15000 };
// Records from before copies had owners ("v": 1) are still read, as nobody's.
constexpr int kRecordVersion = 2;

// When a lock whose holder cannot be checked (it ran on another computer sharing this folder) no
// longer counts: far beyond any meeting. A holder on this computer counts while its process lives
// (whatever the lock's age: the system's file lock keeps a live holder's lock from being removed),
// and no longer once it is gone or the computer restarted.
constexpr std::chrono::hours kLockUncheckableFor { 24 };

// Null when another live process (or another lock in this one) holds the copy.
std::unique_ptr<QLockFile> lockCopy(const QString& wavPath)
{
    auto lock = std::make_unique<QLockFile>(KeptRecordings::lockPathOf(wavPath));
    lock->setStaleLockTime(kLockUncheckableFor);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

// Someone holds the lock. A folder where no lock can be made (read-only) has no writer either.
bool heldElsewhere(const QString& wavPath)
{
    QLockFile probe(KeptRecordings::lockPathOf(wavPath));
    probe.setStaleLockTime(kLockUncheckableFor);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
}

void changed()
{
    Q_EMIT KeptRecordingsNotifier::instance().changed();
}

QByteArray recordJson(const KeptRecording& r)
{
    return json::OrderedJsonWriter()
               .add(u"v", kRecordVersion)
               .add(u"meeting_id", r.meetingId)
               .add(u"appliance", r.owner.appliance)
               .add(u"user", r.owner.user)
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
    const int version = o.value(u"v"_s).toInt();
    if ((version != 1 && version != kRecordVersion) || !o.value(u"meeting_id"_s).isString())
        return std::nullopt;
    KeptRecording r;
    r.meetingId = o.value(u"meeting_id"_s).toString();
    if (version == kRecordVersion) {
        r.owner.appliance = transport::normalizeFingerprint(o.value(u"appliance"_s).toString());
        r.owner.user = o.value(u"user"_s).toString();
    }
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

bool removeCopy(const KeptRecording& r)
{
    const bool wav = QFile::remove(r.path) || !QFile::exists(r.path);
    const bool record = QFile::remove(recordPathOf(r)) || !QFile::exists(recordPathOf(r));
    return wav && record;
}

} // namespace

KeptOwner KeptOwner::of(const transport::PinnedConnection& connection, const QString& user)
{
    return KeptOwner { transport::normalizeFingerprint(connection.fingerprint), user };
}

KeptRecordingsNotifier& KeptRecordingsNotifier::instance()
{
    static KeptRecordingsNotifier notifier;
    return notifier;
}

// --- writer

KeptRecordingWriter::KeptRecordingWriter(
    KeptRecording recording, QString recordPath, std::unique_ptr<QLockFile> lock)
    : m_recording(std::move(recording))
    , m_recordPath(std::move(recordPath))
    , m_lock(std::move(lock))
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
    m_lock.reset();
    if (!m_finished)
        changed(); // now listed, for upload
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
    m_recording.audioBytes = m_spool.dataBytes();
    m_recording.finished = closed;
    if (!closed)
        transport::RequestLog::instance().note(
            u"Lokale Aufnahme: Datentraeger schreibt nicht rechtzeitig zu Ende ("_s + m_recording.path
            + u')');
    writeRecord();
    m_lock.reset();
    changed();
}

// --- claim

KeptRecordingClaim::KeptRecordingClaim(KeptRecording recording, std::unique_ptr<QLockFile> lock)
    : m_recording(std::move(recording))
    , m_lock(std::move(lock))
{
}

KeptRecordingClaim::~KeptRecordingClaim()
{
    // Listeners read the folder again: only once the lock is gone do they see the copy as it is.
    m_lock.reset();
    if (m_changed)
        changed();
}

bool KeptRecordingClaim::remove()
{
    m_changed = true;
    return removeCopy(m_recording);
}

bool KeptRecordingClaim::markUploaded(const QString& intoMeeting)
{
    KeptRecording r = m_recording;
    r.uploadedTo = intoMeeting;
    return rewrite(r);
}

bool KeptRecordingClaim::rewrite(const KeptRecording& record)
{
    KeptRecording r = record;
    // Only the state changes: the file and the owner stay those of the claimed copy.
    r.path = m_recording.path;
    r.owner = m_recording.owner;
    if (!writeRecordFile(recordPathOf(r), r))
        return false;
    m_recording = r;
    m_changed = true;
    return true;
}

// --- folder

KeptRecordings::KeptRecordings(KeptOwner owner)
    : KeptRecordings(defaultFolder(), std::move(owner))
{
}

KeptRecordings::KeptRecordings(QString folder, KeptOwner owner)
    : m_folder(std::move(folder))
    , m_owner(std::move(owner))
{
}

QString KeptRecordings::lockPathOf(const QString& wavPath)
{
    const QFileInfo info(wavPath);
    return info.dir().filePath(info.completeBaseName() + u".lock"_s);
}

QString KeptRecordings::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(u"aufnahmen"_s);
}

QList<KeptRecording> KeptRecordings::list() const
{
    QList<KeptRecording> out;
    if (!m_owner.isValid())
        return out;
    const QDir dir(m_folder);
    for (const QString& name : dir.entryList({ u"*.json"_s }, QDir::Files)) {
        auto r = readRecord(dir.filePath(name));
        if (r && r->owner == m_owner && !heldElsewhere(r->path))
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
        if (r.needsUpload())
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
    // Without a known owner the copy is still written (no audio is lost), but nobody is offered it.
    if (!m_owner.isValid())
        transport::RequestLog::instance().note(u"Lokale Aufnahme ohne Konto"_s);
    if (!platform::makePrivateFolder(m_folder)) {
        transport::RequestLog::instance().note(
            u"Lokale Aufnahme: Ordner nicht anlegbar ("_s + m_folder + u')');
        return nullptr;
    }
    // The meeting id comes from the appliance: it only names the file through a hash.
    const QString base = startedAt.toString(u"yyyyMMdd-HHmmss"_s) + u'-'
        + QString::fromLatin1(
            QCryptographicHash::hash(meetingId.toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
    const QDir dir(m_folder);
    // Never over another copy (whoever's) of the same meeting begun in the same second. The lock is
    // taken before any file exists: no other process lists, repairs or deletes the copy meanwhile.
    QString stem = base;
    std::unique_ptr<QLockFile> lock;
    for (int n = 2; !lock; ++n) {
        const auto taken = [&] { return dir.exists(stem + u".json"_s) || dir.exists(stem + u".wav"_s); };
        if (!taken()) {
            lock = lockCopy(dir.filePath(stem + u".wav"_s));
            if (lock && taken())
                lock.reset();
        }
        if (!lock) {
            if (n > 20) {
                transport::RequestLog::instance().note(u"Lokale Aufnahme: Datei belegt ("_s + base + u')');
                return nullptr;
            }
            stem = base + u'-' + QString::number(n);
        }
    }
    KeptRecording r;
    r.meetingId = meetingId;
    r.owner = m_owner;
    r.startedAt = startedAt;
    r.path = dir.filePath(stem + u".wav"_s);
    const QString recordPath = dir.filePath(stem + u".json"_s);
    std::unique_ptr<KeptRecordingWriter> writer(new KeptRecordingWriter(r, recordPath, std::move(lock)));
    // The record first: a WAV is only ever listed with it.
    if (!writer->writeRecord() || !writer->m_spool.open(r.path)) {
        QFile::remove(recordPath);
        QFile::remove(r.path);
        transport::RequestLog::instance().note(u"Lokale Aufnahme: Datei nicht anlegbar ("_s + r.path + u')');
        return nullptr;
    }
    changed();
    return writer;
}

std::unique_ptr<KeptRecordingClaim> KeptRecordings::claim(const KeptRecording& recording) const
{
    if (!m_owner.isValid())
        return nullptr;
    auto lock = lockCopy(recording.path);
    if (!lock)
        return nullptr;
    // Read again under the lock: another process may have deleted or changed it meanwhile.
    auto now = readRecord(recordPathOf(recording));
    if (!now || now->owner != m_owner || now->path != recording.path)
        return nullptr;
    return std::unique_ptr<KeptRecordingClaim>(new KeptRecordingClaim(std::move(*now), std::move(lock)));
}

std::vector<std::unique_ptr<KeptRecordingClaim>> KeptRecordings::claimUnfinished() const
{
    std::vector<std::unique_ptr<KeptRecordingClaim>> held;
    for (const auto& r : list()) {
        if (r.finished)
            continue;
        if (auto claimed = claim(r); claimed && !claimed->recording().finished)
            held.push_back(std::move(claimed));
    }
    return held;
}

namespace {

int repairAll(const QStringList& paths)
{
    int repaired = 0;
    for (const QString& path : paths) {
        if (WavSpool::repair(path))
            ++repaired;
    }
    return repaired;
}

QStringList pathsOf(const std::vector<std::unique_ptr<KeptRecordingClaim>>& held)
{
    QStringList paths;
    for (const auto& claimed : held)
        paths << claimed->recording().path;
    return paths;
}

} // namespace

int KeptRecordings::recoverInterrupted() const
{
    const auto held = claimUnfinished();
    const int repaired = repairAll(pathsOf(held));
    if (repaired > 0)
        changed();
    return repaired;
}

QCoro::Task<int> KeptRecordings::recoverInterruptedOffThread() const
{
    // The claims keep every copy under repair from being listed, offered or uploaded half-repaired.
    auto held = claimUnfinished();
    if (held.empty())
        co_return 0;
    const int repaired = co_await QtConcurrent::run(repairAll, pathsOf(held));
    held.clear();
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
    for (const auto& r : list()) {
        if (r.meetingId != meetingId)
            continue;
        if (const auto held = claim(r))
            any = held->markUploaded(intoMeeting) || any;
    }
    return any;
}

bool KeptRecordings::remove(const QString& meetingId) const
{
    bool any = false;
    for (const auto& r : list()) {
        if (r.meetingId != meetingId)
            continue;
        if (const auto held = claim(r))
            any = held->remove() || any;
    }
    return any;
}

QCoro::Task<int> KeptRecordings::sweep(transport::PinnedConnection connection, QDateTime now) const
{
    const KeptRecordings store = *this;
    int removed = 0;
    // Only the appliance the copies were recorded on can vouch for them.
    if (!store.m_owner.isValid()
        || transport::normalizeFingerprint(connection.fingerprint) != store.m_owner.appliance)
        co_return removed;
    const QDir dir(store.m_folder);
    // Half-made pairs, whoever's they are (no audio is lost): a record whose WAV is gone, a WAV
    // without record older than a day; never while their lock is held (begin writes the record
    // first).
    for (const QString& name : dir.entryList({ u"*.json"_s }, QDir::Files)) {
        const QString base = QFileInfo(name).completeBaseName();
        const QString wav = dir.filePath(base + u".wav"_s);
        if (!QFile::exists(wav) && !heldElsewhere(wav))
            QFile::remove(dir.filePath(name));
    }
    for (const QFileInfo& wav : dir.entryInfoList({ u"*.wav"_s }, QDir::Files)) {
        if (!dir.exists(wav.completeBaseName() + u".json"_s) && wav.lastModified().secsTo(now) > 24 * 3600
            && !heldElsewhere(wav.filePath())) {
            QFile::remove(wav.filePath());
            ++removed;
        }
    }
    const meetings::SessionsClient client(std::move(connection), kSweepTimeout);
    for (const auto& r : store.list()) {
        if (r.needsUpload())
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
        const bool old = r.startedAt.isValid()
            && r.startedAt.secsTo(now)
                > std::chrono::duration_cast<std::chrono::seconds>(kKeepWholeAtMost).count();
        if (!confirmed && !old)
            continue;
        // What was asked about must still be what is on disk (another instance may have changed it).
        const auto held = store.claim(r);
        if (!held || held->recording() != r)
            continue;
        if (confirmed) {
            if (held->remove())
                ++removed;
            continue;
        }
        // Never confirmed: offered for upload again instead of deleted.
        KeptRecording unconfirmed = r;
        unconfirmed.unconfirmed = true;
        unconfirmed.uploadedTo.reset();
        held->rewrite(unconfirmed);
    }
    co_return removed;
}

} // namespace mebrix::recording
