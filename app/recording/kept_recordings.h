#pragma once

#include "recording/wav_spool.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLockFile;

namespace mebrix::recording {

// Whose a kept copy is: the appliance it was recorded on (its pinned certificate fingerprint) and
// the account signed in there. Only that account on that appliance sees, uploads or deletes it.
struct KeptOwner {
    // Normalised SHA-256 fingerprint: 64 upper-case hex digits.
    QString appliance;
    QString user;

    static KeptOwner of(const transport::PinnedConnection& connection, const QString& user);
    // Both parts known. Records written without an owner belong to nobody.
    bool isValid() const { return !appliance.isEmpty() && !user.isEmpty(); }

    friend bool operator==(const KeptOwner&, const KeptOwner&) = default;
};

// One recording kept on this computer: its captured audio as a WAV file (16 kHz mono 16-bit),
// next to a small JSON record ("<stem>.json", "v": 2) in the folder of KeptRecordings. While a
// process writes or uploads it, "<stem>.lock" (a QLockFile) says so to every other process.
struct KeptRecording {
    QString meetingId;
    // Empty (invalid) for a record written before copies had owners.
    KeptOwner owner;
    // The WAV file.
    QString path;
    // Local time at which the recording began.
    QDateTime startedAt;
    // The stream to the appliance broke during the recording: the appliance lacks the rest.
    bool streamBroken = false;
    // Stopped cleanly. False: the app ended in the middle (crash, killed, power loss); the file was
    // repaired on the next start, and the appliance may lack the end.
    bool finished = false;
    // PCM bytes in the file.
    qint64 audioBytes = 0;
    // A whole recording whose audio the appliance never confirmed within kKeepWholeAtMost.
    bool unconfirmed = false;
    // The appliance accepted an upload of it into this meeting; the copy goes once that meeting's
    // audio is confirmed.
    std::optional<QString> uploadedTo;

    std::chrono::milliseconds duration() const { return std::chrono::milliseconds(audioBytes / 32); }
    // Its audio is not (wholly) on the appliance: offer the upload.
    bool needsUpload() const { return !uploadedTo && (streamBroken || !finished || unconfirmed); }
    // The meeting whose audio must cover this copy before it may go.
    const QString& confirmingMeeting() const { return uploadedTo ? *uploadedTo : meetingId; }

    friend bool operator==(const KeptRecording&, const KeptRecording&) = default;
};

// Writes one recording into the folder: the WAV grows with every chunk, the record follows the
// state (stream broken, finished). Made by KeptRecordings::begin.
class KeptRecordingWriter {
public:
    ~KeptRecordingWriter();
    KeptRecordingWriter(const KeptRecordingWriter&) = delete;
    KeptRecordingWriter& operator=(const KeptRecordingWriter&) = delete;

    // Queued for the spool's writer thread: never waits for the disk.
    void append(const QByteArray& pcm16);
    // Written to the record at once, so a crash afterwards still lists it as broken.
    void markStreamBroken();
    // Waits (at most QueuedWavSpool::kCloseLimit) until the queued audio is on the disk and the WAV
    // closed, then records a clean end; a disk that does not finish in time leaves the record
    // unfinished (repaired and offered on the next start).
    void finish();

    const KeptRecording& recording() const { return m_recording; }
    // PCM bytes that reached the file so far.
    qint64 writtenBytes() const { return m_spool.dataBytes(); }
    // The WAV is open and no write failed.
    bool isWriting() const { return m_spool.isOpen(); }
    // Called on this thread, once, when the WAV stops growing because a write failed (or the disk
    // fell minutes behind).
    void setWriteFailureHandler(std::function<void()> handler) { m_onWriteFailure = std::move(handler); }

private:
    friend class KeptRecordings;
    // `lock` is held until finish() or the end of the writer.
    KeptRecordingWriter(KeptRecording recording, QString recordPath, std::unique_ptr<QLockFile> lock);
    bool writeRecord();

    KeptRecording m_recording;
    QString m_recordPath;
    QueuedWavSpool m_spool;
    std::function<void()> m_onWriteFailure;
    bool m_finished = false;
    std::unique_ptr<QLockFile> m_lock;
};

// One kept copy held by this process (its lock file taken), for as long as this object lives:
// no other process, nor any other listing in this one, sees or touches it meanwhile; listeners
// learn of a change when the claim ends. Made by KeptRecordings::claim.
class KeptRecordingClaim {
public:
    ~KeptRecordingClaim();
    KeptRecordingClaim(const KeptRecordingClaim&) = delete;
    KeptRecordingClaim& operator=(const KeptRecordingClaim&) = delete;

    // The record as read after the lock was taken.
    const KeptRecording& recording() const { return m_recording; }
    // Deletes the WAV and its record. False when they could not be deleted.
    bool remove();
    // Records that the appliance accepted an upload of it into `intoMeeting`.
    bool markUploaded(const QString& intoMeeting);
    // Writes the record as given (same file, same owner).
    bool rewrite(const KeptRecording& record);

private:
    friend class KeptRecordings;
    KeptRecordingClaim(KeptRecording recording, std::unique_ptr<QLockFile> lock);

    KeptRecording m_recording;
    std::unique_ptr<QLockFile> m_lock;
    bool m_changed = false;
};

// Process-wide: tells listeners (the list of kept recordings, the upload offer) that some folder's
// list changed (begin, stream broken, finish, remove, sweep, recovery).
class KeptRecordingsNotifier final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeptRecordingsNotifier)
public:
    static KeptRecordingsNotifier& instance();

Q_SIGNALS:
    void changed();

private:
    KeptRecordingsNotifier() = default;
};

// The recordings kept on this computer (folder "aufnahmen" in the app-data folder), as one owner
// sees them: every operation lists, uploads, repairs and deletes only that owner's copies; the
// copies of other accounts or appliances, and those written before copies had owners, stay on disk
// untouched. The folder is the state: any number of instances see the same list. A copy whose lock
// another live process holds (it is being written, or uploaded) is skipped by all of them; the
// lock of a process on this computer that died no longer counts (its PID is gone), nor one older
// than a day that no process here can check (written on another computer sharing the folder).
//
// When local files go: only once the appliance's audio for the meeting is proven to cover the copy
// (`covers`), never by age alone.
// - a recording that reached the appliance whole (stream never broke, backlog drained, closed
//   cleanly, server stop answered) is deleted by `sweep` once its meeting's audio artifact covers
//   it; one still unconfirmed 14 days after it began moves to `pendingUpload` instead;
// - a recording whose stream broke, or that the app could not finish, stays until an upload of it
//   is confirmed the same way (`markUploaded`, then `sweep`) or the user discards it (`remove`); it
//   is listed by `pendingUpload`, never deleted on its own;
// - a record without its WAV (or the reverse, older than a day) is cleared by `sweep`.
class KeptRecordings {
public:
    static constexpr std::chrono::hours kKeepWholeAtMost { 24 * 14 };
    // The appliance's audio covers a local copy when its duration is at least the copy's less this
    // (the appliance rounds durations to milliseconds; one 20 ms chunk more or less is no gap).
    static constexpr std::chrono::milliseconds kCoverTolerance { 250 };

    // Whether an audio artifact's duration (none: unknown) covers a copy of `local` length.
    static bool covers(std::optional<std::chrono::milliseconds> artifact, std::chrono::milliseconds local);

    // The default folder: "aufnahmen" in QStandardPaths::AppDataLocation.
    explicit KeptRecordings(KeptOwner owner);
    KeptRecordings(QString folder, KeptOwner owner);

    const QString& folder() const { return m_folder; }
    const KeptOwner& owner() const { return m_owner; }
    static QString defaultFolder();
    // The lock file of a kept WAV: "<stem>.lock" next to it.
    static QString lockPathOf(const QString& wavPath);

    // The owner's kept recordings that no other process is writing or uploading, newest first.
    QList<KeptRecording> list() const;
    // Those whose audio the appliance lacks (needsUpload), newest first.
    QList<KeptRecording> pendingUpload() const;
    std::optional<KeptRecording> forMeeting(const QString& meetingId) const;

    // Starts the owner's local copy of a recording; null when the folder or the files cannot be made
    // (the recording then goes on without one, a note is logged).
    std::unique_ptr<KeptRecordingWriter> begin(const QString& meetingId, const QDateTime& startedAt) const;

    // Takes the copy's lock and reads its record again; null when another live process holds the
    // lock, or the copy is gone or no longer the owner's.
    std::unique_ptr<KeptRecordingClaim> claim(const KeptRecording& recording) const;

    // Run once at start, before any recording: every recording left unfinished by an earlier run
    // gets a readable WAV (see WavSpool::repair). The number repaired.
    int recoverInterrupted() const;
    // The same with the repairs (reads, writes and syncs of whole files) on a thread of its own, so
    // that the app's start does not wait for the disk. Until it completes, the recordings under
    // repair count as being written: not offered, uploaded, swept or removed.
    QCoro::Task<int> recoverInterruptedOffThread() const;

    // Deletes a recording's files (after its upload was confirmed, or when the user discards it).
    // False when there was none.
    bool remove(const QString& meetingId) const;
    // The appliance accepted an upload of the recording into `intoMeeting`: it is no longer offered,
    // and `sweep` deletes it once that meeting's audio covers it. False when there was none.
    bool markUploaded(const QString& meetingId, const QString& intoMeeting) const;

    // Applies the rule above: asks the appliance about each whole or uploaded recording and deletes
    // those whose audio it holds in full. Never fails (an appliance that does not answer keeps the
    // files). The number deleted.
    QCoro::Task<int> sweep(
        transport::PinnedConnection connection, QDateTime now = QDateTime::currentDateTime()) const;

private:
    // Claims every unfinished copy of the owner (skipping those another writer holds).
    std::vector<std::unique_ptr<KeptRecordingClaim>> claimUnfinished() const;

    QString m_folder;
    KeptOwner m_owner;
};

} // namespace mebrix::recording
