// The local copies of recordings: a WAV that stays readable while it grows and after the process
// is killed (repaired on the next start), headers repaired or left alone, the rule of when
// local files go: only once the appliance's audio covers the copy (against the emulator over TLS),
// never by age; each copy seen only by its own account on its own appliance, and left alone by
// every other process while one writes it. The spool's writer thread: writes off the caller's
// thread, a bounded queue, failures as a signal on the owner's thread, and a close that waits for
// the disk.
#include "kept_recording_child.h"
#include "recording/kept_recordings.h"
#include "support/coro_test.h"
#include "support/emulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <atomic>
#include <csignal>
#include <semaphore>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace mebrix::recording;
using mebrix::testing::run;

namespace {

QByteArray childPcm(int chunks)
{
    QByteArray out;
    for (int c = 0; c < chunks; ++c) {
        QByteArray pcm(672, Qt::Uninitialized);
        for (int i = 0; i < 336; ++i)
            qToLittleEndian<qint16>(qint16((c * 336 + i) * 37 % 65536 - 32768), pcm.data() + 2 * i);
        out += pcm;
    }
    return out;
}

quint32 sizeAt(const QByteArray& file, int offset)
{
    return qFromLittleEndian<quint32>(file.constData() + offset);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Lets the spool's writer thread through one write at a time, on cue: it stands for a disk that
// stalls (a mock: no real disk here can be made to stall and resume on cue). The writer waits at
// most 20 s, so a write made on the test's own thread shows as a wrong thread, not as a hang.
struct StalledDisk {
    std::counting_semaphore<1000> entered { 0 };
    std::counting_semaphore<1000> pass { 0 };
    std::atomic<Qt::HANDLE> writer { nullptr };
    std::atomic<bool> open { false };

    std::function<void()> hook()
    {
        return [this] {
            writer = QThread::currentThreadId();
            entered.release();
            if (!open)
                (void)pass.try_acquire_for(std::chrono::seconds(20));
        };
    }
    void release()
    {
        open = true;
        pass.release(1000);
    }
};

// Limits the size of every file this process writes (RLIMIT_FSIZE, a real EFBIG from the kernel on
// any thread) while it lives.
struct FileSizeLimit {
    rlimit before {};
    struct sigaction previous { };
    explicit FileSizeLimit(rlim_t bytes)
    {
        struct sigaction ignore { };
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &previous);
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit limited = before;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &before);
        sigaction(SIGXFSZ, &previous, nullptr);
    }
};
const QString kAppliance(64, u'A');

KeptOwner anna(const QString& appliance = kAppliance)
{
    return KeptOwner::of({ u"127.0.0.1"_s, 1, std::nullopt, appliance, u"t"_s }, u"anna.schmidt"_s);
}

// An appliance that never answers, with the pin of `appliance`.
mebrix::transport::PinnedConnection nowhere(const QString& appliance = kAppliance)
{
    return { u"127.0.0.1"_s, 1, std::nullopt, appliance, u"t"_s };
}

// The id of a process that has ended (and been waited for).
qint64 deadPid()
{
    QProcess gone;
    gone.start(u"true"_s, {});
    if (!gone.waitForStarted())
        return -1;
    const qint64 pid = gone.processId();
    gone.waitForFinished();
    return pid;
}

// Every file of the folder with its bytes: what "untouched" means.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files))
        out.insert(name, readAll(dir.filePath(name)));
    return out;
}

} // namespace

class TestKeptRecordings : public QObject {
    Q_OBJECT

    // Started by the first test that needs the appliance.
    mebrix::testing::Emulator m_emulator;

private Q_SLOTS:
    void killedProcessLeavesAReadableFile()
    {
        QTemporaryDir dir;
        QProcess child;
        // 150 chunks of 21 ms: 3.15 s, the header last patched well before the end.
        QVERIFY(mebrix::testing::startKeptRecordingChild(child, dir.path(), 150));
        child.kill(); // SIGKILL: no destructor, no final header
        QVERIFY(child.waitForFinished());

        const KeptRecordings kept(dir.path(), anna());
        const auto before = kept.list();
        QCOMPARE(before.size(), 1);
        QVERIFY(!before.first().finished);
        QVERIFY(before.first().needsUpload());
        const QByteArray raw = readAll(before.first().path);
        QVERIFY(sizeAt(raw, 40) < quint32(raw.size() - 44)); // the header lags behind the data

        QCOMPARE(kept.recoverInterrupted(), 1);
        const auto after = kept.list();
        QCOMPARE(after.size(), 1);
        QCOMPARE(after.first().meetingId, u"mtg-killed"_s);
        QCOMPARE(after.first().audioBytes, qint64(150 * 672));
        QCOMPARE(kept.pendingUpload().size(), 1);
        const QByteArray repaired = readAll(after.first().path);
        QCOMPARE(sizeAt(repaired, 4), quint32(repaired.size() - 8));
        QCOMPARE(sizeAt(repaired, 40), quint32(150 * 672));
        QCOMPARE(WavSpool::readPcm(after.first().path).value_or(QByteArray()), childPcm(150));
    }

    // At start the repairs run off the app's thread: the call returns at once, and until they are
    // done the recordings under repair are neither offered nor removable; then they are readable
    // and offered.
    void recoveryRunsOffThread()
    {
        QTemporaryDir dir;
        const KeptRecordings kept(dir.path(), anna());
        {
            auto writer = kept.begin(u"mtg-cut"_s, QDateTime::currentDateTime());
            QVERIFY(writer);
            writer->append(QByteArray(6400, 'c'));
            QTRY_COMPARE(writer->writtenBytes(), qint64(6400));
        }
        const QString path = kept.forMeeting(u"mtg-cut"_s)->path;
        // As a crash leaves it: the header never patched, an odd byte at the end.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.write(WavSpool::header(0)) == 44);
        QVERIFY(file.seek(file.size()));
        QVERIFY(file.write("x", 1) == 1);
        file.close();

        auto recovering = kept.recoverInterruptedOffThread();
        QVERIFY(!recovering.isReady());
        QVERIFY(kept.pendingUpload().isEmpty());
        QVERIFY(!kept.remove(u"mtg-cut"_s));
        QCOMPARE(run(std::move(recovering)), 1);
        QCOMPARE(kept.pendingUpload().size(), 1);
        QCOMPARE(WavSpool::readPcm(path).value_or(QByteArray()), QByteArray(6400, 'c'));
        QCOMPARE(readAll(path).size(), 44 + 6400);
    }

    void headerFollowsTheGrowingFile()
    {
        QTemporaryDir dir;
        WavSpool spool;
        QVERIFY(spool.open(dir.filePath(u"a.wav"_s)));
        QByteArray written;
        for (int i = 0; i < 50; ++i) {
            const QByteArray pcm(640, char(i));
            written += pcm;
            QVERIFY(spool.append(pcm));
        }
        // One second written: the header already says so, seen from another reader.
        QCOMPARE(WavSpool::readPcm(dir.filePath(u"a.wav"_s)).value_or(QByteArray()), written);
        QVERIFY(spool.append(QByteArray(3, 'x'))); // an odd byte waits for its partner
        spool.close();
        QCOMPARE(spool.dataBytes(), qint64(32002));
        QCOMPARE(WavSpool::readPcm(dir.filePath(u"a.wav"_s))->size(), 32002);
    }

    // A write that fails half-way (the file may grow no further) leaves a header that says exactly
    // what reached the file, in whole samples.
    void failedWriteLeavesAMatchingHeader()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"full.wav"_s);
        WavSpool spool;
        QVERIFY(spool.open(path));
        QVERIFY(spool.append(QByteArray(10000, 'a')));
        // A real short write: the kernel refuses bytes beyond this file size (EFBIG).
        struct sigaction ignore { };
        ignore.sa_handler = SIG_IGN;
        struct sigaction previous { };
        sigaction(SIGXFSZ, &ignore, &previous);
        rlimit before {};
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit limited = before;
        limited.rlim_cur = WavSpool::kHeaderSize + 10000 + 3001;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const bool appended = spool.append(QByteArray(10000, 'b'));
        setrlimit(RLIMIT_FSIZE, &before);
        sigaction(SIGXFSZ, &previous, nullptr);
        QVERIFY(!appended);
        QVERIFY(!spool.isOpen());
        QVERIFY(!spool.append(QByteArray(2, 'c')));
        // Whatever part of the second write made it (3001 bytes fit), the file holds whole samples
        // and its header says exactly how many.
        const QByteArray file = readAll(path);
        const qint64 pcm = spool.dataBytes();
        QVERIFY(pcm >= 10000 && pcm <= 13000 && pcm % 2 == 0);
        QCOMPARE(qint64(file.size()), WavSpool::kHeaderSize + pcm);
        QCOMPARE(file.left(44), WavSpool::header(pcm));
        QCOMPARE(*WavSpool::readPcm(path), QByteArray(10000, 'a') + QByteArray(pcm - 10000, 'b'));
    }

    // The caller only queues: the bytes are written on the spool's own thread, so a disk that
    // stalls leaves the caller free; close() then waits until everything is in the file.
    void queuedSpoolWritesOffTheCallersThread()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"q.wav"_s);
        StalledDisk disk;
        QueuedWavSpool spool;
        spool.setBeforeWriteForTests(disk.hook());
        QVERIFY(spool.open(path));
        QVERIFY(spool.isOpen());
        QByteArray written;
        for (int i = 0; i < 30; ++i) {
            const QByteArray pcm(640, char('a' + i % 20));
            written += pcm;
            QVERIFY(spool.append(pcm));
        }
        QVERIFY(disk.entered.try_acquire_for(std::chrono::seconds(20)));
        QVERIFY(disk.writer.load() != QThread::currentThreadId());
        // The disk still stalls, yet every append has returned: nothing is in the file.
        QCOMPARE(spool.dataBytes(), qint64(0));
        QCOMPARE(spool.queuedBytes(), qint64(written.size()));
        QCOMPARE(WavSpool::readPcm(path).value_or(QByteArray("x")), QByteArray());
        disk.release();
        QVERIFY(spool.close());
        QVERIFY(!spool.isOpen());
        QVERIFY(!spool.append(QByteArray(2, 'z')));
        QCOMPARE(spool.dataBytes(), qint64(written.size()));
        QCOMPARE(spool.queuedBytes(), qint64(0));
        QCOMPARE(WavSpool::readPcm(path).value_or(QByteArray()), written);
        QCOMPARE(readAll(path).left(44), WavSpool::header(written.size()));
    }

    // A disk that falls minutes behind does not make the queue grow without bound: the spool stops
    // (and says so); what it accepted still reaches the file, whole and with a matching header.
    void queueIsBounded()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"bounded.wav"_s);
        StalledDisk disk;
        QueuedWavSpool spool;
        spool.setBeforeWriteForTests(disk.hook());
        QSignalSpy failed(&spool, &QueuedWavSpool::writeFailed);
        QVERIFY(spool.open(path));
        QByteArray accepted;
        const QByteArray second(32000, 's');
        int appended = 0;
        while (spool.append(second)) {
            accepted += second;
            QVERIFY(spool.queuedBytes() <= QueuedWavSpool::kMaxQueuedBytes);
            QVERIFY(++appended < 1000);
        }
        QVERIFY(accepted.size() > QueuedWavSpool::kMaxQueuedBytes - second.size());
        QVERIFY(spool.queuedBytes() <= QueuedWavSpool::kMaxQueuedBytes);
        QVERIFY(spool.hasFailed());
        QVERIFY(!spool.isOpen());
        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.size(), 1);
        disk.release();
        QVERIFY(spool.close());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(spool.dataBytes(), qint64(accepted.size()));
        QCOMPARE(WavSpool::readPcm(path).value_or(QByteArray()), accepted);
        QCOMPARE(readAll(path).size(), 44 + accepted.size());
    }

    // A write that fails on the writer thread (a real EFBIG) arrives once, as a signal on the
    // owner's thread; the spool is no longer open and the header matches what reached the file.
    void writeFailureArrivesAsASignal()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"efbig.wav"_s);
        QueuedWavSpool spool;
        QList<QThread*> signalledOn;
        connect(&spool, &QueuedWavSpool::writeFailed, this, [&] { signalledOn << QThread::currentThread(); });
        QVERIFY(spool.open(path));
        QVERIFY(spool.append(QByteArray(10000, 'a')));
        QTRY_COMPARE(spool.dataBytes(), qint64(10000));
        {
            const FileSizeLimit limit(WavSpool::kHeaderSize + 10000 + 3001);
            spool.append(QByteArray(10000, 'b')); // queued: the failure comes from the writer
            QTRY_COMPARE_WITH_TIMEOUT(signalledOn.size(), 1, 10000);
        }
        QCOMPARE(signalledOn.first(), QThread::currentThread());
        QVERIFY(spool.hasFailed());
        QVERIFY(!spool.isOpen());
        QVERIFY(!spool.append(QByteArray(2, 'c')));
        QVERIFY(spool.close());
        const qint64 pcm = spool.dataBytes();
        QVERIFY(pcm >= 10000 && pcm <= 13000 && pcm % 2 == 0);
        const QByteArray file = readAll(path);
        QCOMPARE(qint64(file.size()), WavSpool::kHeaderSize + pcm);
        QCOMPARE(file.left(44), WavSpool::header(pcm));
        QTest::qWait(50);
        QCOMPARE(signalledOn.size(), 1);
    }

    // close() waits for the disk, but not for ever: one that does not answer in time leaves it
    // to the writer thread, which finishes the file once the disk answers.
    void closeWaitsForTheDiskWithinItsLimit()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"late.wav"_s);
        auto disk = std::make_shared<StalledDisk>();
        {
            QueuedWavSpool spool;
            spool.setBeforeWriteForTests([disk, hook = disk->hook()] { hook(); });
            QVERIFY(spool.open(path));
            QVERIFY(spool.append(QByteArray(6400, 'l')));
            QVERIFY(disk->entered.try_acquire_for(std::chrono::seconds(20)));
            QVERIFY(!spool.close(std::chrono::milliseconds(50)));
            QVERIFY(!spool.close()); // the answer stands
        }
        disk->release();
        QTRY_COMPARE_WITH_TIMEOUT(
            WavSpool::readPcm(path).value_or(QByteArray()), QByteArray(6400, 'l'), 10000);
    }

    // The record says "finished" only once the queued audio is in the file.
    void finishedMeansOnTheDisk()
    {
        QTemporaryDir dir;
        const KeptRecordings kept(dir.path(), anna());
        auto writer = kept.begin(u"m-drain"_s, QDateTime::currentDateTime());
        QVERIFY(writer);
        QByteArray pcm;
        for (int i = 0; i < 200; ++i) {
            const QByteArray chunk(640, char(i));
            pcm += chunk;
            writer->append(chunk);
        }
        writer->finish();
        const auto record = kept.forMeeting(u"m-drain"_s);
        QVERIFY(record);
        QVERIFY(record->finished);
        QCOMPARE(record->audioBytes, qint64(pcm.size()));
        QCOMPARE(writer->recording().audioBytes, qint64(pcm.size()));
        QCOMPARE(WavSpool::readPcm(record->path).value_or(QByteArray()), pcm);
    }

    // Kept copies and their records are the owner's alone, whatever the umask.
    void keptFilesArePrivate()
    {
        QTemporaryDir dir;
        const mode_t mask = umask(0022);
        const QString folder = dir.filePath(u"a/kept"_s);
        {
            auto writer = KeptRecordings(folder, anna()).begin(u"m-1"_s, QDateTime::currentDateTime());
            QVERIFY(writer);
            writer->append(QByteArray(640, 'x'));
        }
        umask(mask);
        const auto modeOf = [](const QString& path) {
            struct stat info { };
            return stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
        };
        QCOMPARE(modeOf(dir.filePath(u"a"_s)), 0700);
        QCOMPARE(modeOf(folder), 0700);
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QCOMPARE(files.size(), 2); // the WAV and its record
        for (const QString& name : files)
            QCOMPARE(modeOf(QDir(folder).filePath(name)), 0600);
    }

    void repair_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("pcm"); // -1: left alone
        QTest::newRow("header never patched") << WavSpool::header(0) + QByteArray(1000, 'a') << qint64(1000);
        QTest::newRow("odd byte at the end") << WavSpool::header(10) + QByteArray(1001, 'a') << qint64(1000);
        QTest::newRow("header still zeros") << QByteArray(44, '\0') + QByteArray(64, 'a') << qint64(64);
        QTest::newRow("cut inside the header") << QByteArray(20, '\0') << qint64(0);
        QTest::newRow("someone else's file") << QByteArray("OggS") + QByteArray(100, 'a') << qint64(-1);
    }
    void repair()
    {
        QFETCH(QByteArray, content);
        QFETCH(qint64, pcm);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"x.wav"_s);
        writeFile(path, content);
        const auto repaired = WavSpool::repair(path);
        if (pcm < 0) {
            QVERIFY(!repaired);
            QCOMPARE(readAll(path), content);
            return;
        }
        QCOMPARE(repaired, std::optional<qint64>(pcm));
        const QByteArray now = readAll(path);
        QCOMPARE(now.size(), 44 + pcm);
        QCOMPARE(now.left(44), WavSpool::header(pcm));
    }

    void sweepRule()
    {
        QTemporaryDir dir;
        const KeptRecordings kept(dir.path(), anna());
        const QDateTime now = QDateTime::currentDateTime();
        auto old = kept.begin(u"whole-old"_s, now.addDays(-15));
        old->append(QByteArray(640, 'a'));
        old->finish();
        auto recent = kept.begin(u"whole-recent"_s, now.addDays(-1));
        recent->finish();
        auto broken = kept.begin(u"broken-old"_s, now.addDays(-40));
        broken->markStreamBroken();
        broken->finish();
        auto running = kept.begin(u"running"_s, now);
        writeFile(dir.filePath(u"stray.json"_s), "{\"v\":1,\"meeting_id\":\"x\"}");
        // The one being written is not listed until its writer lets go.
        QCOMPARE(kept.list().size(), 3);

        // The appliance does not answer: age alone deletes nothing; the whole copy that was never
        // confirmed within 14 days is offered for upload instead.
        QCOMPARE(run(kept.sweep(nowhere(), now)), 0);
        QStringList left;
        for (const auto& r : kept.list())
            left << r.meetingId;
        left.sort();
        QCOMPARE(left, (QStringList { u"broken-old"_s, u"whole-old"_s, u"whole-recent"_s }));
        QVERIFY(!QFile::exists(dir.filePath(u"stray.json"_s)));
        QVERIFY(kept.forMeeting(u"whole-old"_s)->unconfirmed);
        QVERIFY(!kept.forMeeting(u"whole-recent"_s)->needsUpload());
        // Being written: neither pending nor removable.
        QCOMPARE(kept.pendingUpload().size(), 2);
        QVERIFY(!kept.remove(u"running"_s));
        running.reset();
        QCOMPARE(kept.pendingUpload().size(), 3);
    }

    // Against the appliance: a copy goes only when the meeting's audio artifact is at least as long
    // as the copy, less the tolerance; a partial artifact or none keeps it, whatever its age.
    void sweepNeedsCoveringAudio_data()
    {
        QTest::addColumn<int>("localMs");
        QTest::addColumn<int>("artifactMs"); // -1: the meeting has no audio artifact
        QTest::addColumn<int>("ageDays");
        QTest::addColumn<bool>("uploaded"); // the copy was uploaded into another meeting
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<bool>("pending");
        QTest::newRow("covering") << 10000 << 10000 << 1 << false << true << false;
        QTest::newRow("longer") << 10000 << 12000 << 1 << false << true << false;
        QTest::newRow("within tolerance") << 10000 << 9800 << 1 << false << true << false;
        QTest::newRow("partial") << 10000 << 9000 << 1 << false << false << false;
        QTest::newRow("partial, old") << 10000 << 5000 << 20 << false << false << true;
        QTest::newRow("no audio, old") << 10000 << -1 << 20 << false << false << true;
        QTest::newRow("uploaded, covering") << 10000 << 10000 << 1 << true << true << false;
        QTest::newRow("uploaded, partial") << 10000 << 4000 << 1 << true << false << false;
        QTest::newRow("uploaded, partial, old") << 10000 << 4000 << 20 << true << false << true;
    }

    void sweepNeedsCoveringAudio()
    {
        QFETCH(int, localMs);
        QFETCH(int, artifactMs);
        QFETCH(int, ageDays);
        QFETCH(bool, uploaded);
        QFETCH(bool, deleted);
        QFETCH(bool, pending);
        mebrix::testing::Emulator& emulator = m_emulator;
        if (emulator.port() == 0)
            QVERIFY2(emulator.start(), qPrintable(emulator.error()));
        emulator.reset();
        const QString meetingId
            = u"sweep-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        const QString audioMeeting = uploaded ? meetingId + u"-upload"_s : meetingId;
        QJsonObject meeting { { u"owner"_s, u"anna.schmidt"_s }, { u"id"_s, audioMeeting } };
        if (artifactMs >= 0)
            meeting.insert(u"audio_bytes"_s, 44 + artifactMs * 32);
        else
            meeting.insert(u"stage"_s, u"created"_s);
        QCOMPARE(emulator.control("POST", u"/content/meetings"_s, meeting).status, 201);
        if (uploaded)
            QCOMPARE(emulator
                         .control("POST", u"/content/meetings"_s,
                             QJsonObject { { u"owner"_s, u"anna.schmidt"_s }, { u"id"_s, meetingId },
                                 { u"stage"_s, u"created"_s } })
                         .status,
                201);

        QTemporaryDir dir;
        const KeptRecordings kept(dir.path(), anna(emulator.fingerprint()));
        const QDateTime now = QDateTime::currentDateTime();
        auto writer = kept.begin(meetingId, now.addDays(-ageDays));
        writer->append(QByteArray(localMs * 32, 'a'));
        writer->finish();
        writer.reset();
        if (uploaded) {
            // An upload that the appliance accepted: no longer offered, not yet proven.
            QVERIFY(kept.markUploaded(meetingId, audioMeeting));
            QVERIFY(kept.pendingUpload().isEmpty());
        }
        const mebrix::transport::PinnedConnection connection { emulator.host(), emulator.port(), std::nullopt,
            emulator.fingerprint(), emulator.tokenFor(u"anna.schmidt"_s) };
        QCOMPARE(run(kept.sweep(connection, now)), deleted ? 1 : 0);
        QCOMPARE(kept.forMeeting(meetingId).has_value(), !deleted);
        QCOMPARE(kept.pendingUpload().size(), pending ? 1 : 0);
    }

    // The record says whose the copy is, so that an IT person (and the app) can tell.
    void recordNamesItsOwner()
    {
        QTemporaryDir dir;
        const KeptRecordings kept(dir.path(), anna(u"ab:"_s + QString(62, u'c')));
        auto writer = kept.begin(u"m-own"_s, QDateTime::currentDateTime());
        QVERIFY(writer);
        QVERIFY(QFile::exists(KeptRecordings::lockPathOf(writer->recording().path)));
        writer->finish();
        // The lock goes with the writer.
        QVERIFY(!QFile::exists(KeptRecordings::lockPathOf(writer->recording().path)));
        const QString recordPath = writer->recording().path.chopped(4) + u".json"_s;
        const QJsonObject record = QJsonDocument::fromJson(readAll(recordPath)).object();
        QCOMPARE(record.value(u"v"_s).toInt(), 2);
        QCOMPARE(record.value(u"appliance"_s).toString(), u"AB"_s + QString(62, u'C'));
        QCOMPARE(record.value(u"user"_s).toString(), u"anna.schmidt"_s);
        QCOMPARE(kept.forMeeting(u"m-own"_s)->owner, anna(u"ab:"_s + QString(62, u'c')));
    }

    // A copy of another owner, or from before copies had owners, is neither listed nor offered,
    // uploaded, repaired, swept or deleted: its files stay exactly as they are.
    void othersCopiesAreLeftAlone_data()
    {
        QTest::addColumn<QString>("appliance"); // of the copy's owner
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("legacy"); // its record has no owner ("v": 1)
        QTest::newRow("another user, same appliance") << kAppliance << u"bert.mueller"_s << false;
        QTest::newRow("same user, another appliance") << QString(64, u'B') << u"anna.schmidt"_s << false;
        QTest::newRow("user name differs in case") << kAppliance << u"Anna.Schmidt"_s << false;
        QTest::newRow("written before owners") << kAppliance << u"anna.schmidt"_s << true;
    }
    void othersCopiesAreLeftAlone()
    {
        QFETCH(QString, appliance);
        QFETCH(QString, user);
        QFETCH(bool, legacy);
        QTemporaryDir dir;
        const QDateTime now = QDateTime::currentDateTime();
        const KeptRecordings theirs(dir.path(), KeptOwner { appliance, user });
        {
            // One whole and old, one broken, one cut off by a crash (its header never patched).
            auto whole = theirs.begin(u"m-whole"_s, now.addDays(-30));
            whole->append(QByteArray(6400, 'a'));
            whole->finish();
            auto broken = theirs.begin(u"m-broken"_s, now.addDays(-2));
            broken->markStreamBroken();
            broken->finish();
            auto crashed = theirs.begin(u"m-crashed"_s, now.addDays(-1));
            crashed->append(QByteArray(640, 'c'));
        }
        const QString crashedWav = theirs.forMeeting(u"m-crashed"_s)->path;
        writeFile(crashedWav, WavSpool::header(0) + QByteArray(640, 'c'));
        QCOMPARE(theirs.list().size(), 3);
        if (legacy) {
            for (const QString& name : QDir(dir.path()).entryList({ u"*.json"_s })) {
                QJsonObject record = QJsonDocument::fromJson(readAll(dir.filePath(name))).object();
                record.remove(u"appliance"_s);
                record.remove(u"user"_s);
                record.insert(u"v"_s, 1);
                writeFile(dir.filePath(name), QJsonDocument(record).toJson());
            }
        }
        const auto before = snapshot(dir.path());

        const KeptRecordings mine(dir.path(), anna());
        QVERIFY(mine.list().isEmpty());
        QVERIFY(mine.pendingUpload().isEmpty());
        QVERIFY(!mine.forMeeting(u"m-broken"_s));
        QCOMPARE(mine.recoverInterrupted(), 0);
        QVERIFY(!mine.markUploaded(u"m-broken"_s, u"m-new"_s));
        QVERIFY(!mine.remove(u"m-whole"_s));
        QVERIFY(!mine.claim(KeptRecording { u"m-whole"_s, {}, crashedWav }));
        // Half a year later, through the signed-in account's appliance.
        QCOMPARE(run(mine.sweep(nowhere(), now.addDays(180))), 0);
        QCOMPARE(snapshot(dir.path()), before);
    }

    // Two copies of one meeting begun in the same second (two accounts, or a quick restart) get
    // files of their own: the first is never overwritten.
    void sameMeetingSameSecondKeepsBoth()
    {
        QTemporaryDir dir;
        const QDateTime at = QDateTime::currentDateTime();
        const KeptRecordings bert(dir.path(), KeptOwner { kAppliance, u"bert.mueller"_s });
        {
            auto writer = bert.begin(u"m-1"_s, at);
            writer->append(QByteArray(640, 'b'));
            writer->markStreamBroken();
            writer->finish();
        }
        const auto before = snapshot(dir.path());
        auto first = KeptRecordings(dir.path(), anna()).begin(u"m-1"_s, at);
        auto second = KeptRecordings(dir.path(), anna()).begin(u"m-1"_s, at);
        QVERIFY(first && second);
        QVERIFY(first->recording().path != second->recording().path);
        QVERIFY(first->recording().path != bert.forMeeting(u"m-1"_s)->path);
        for (auto it = before.begin(); it != before.end(); ++it)
            QCOMPARE(readAll(dir.filePath(it.key())), it.value());
        QCOMPARE(bert.pendingUpload().size(), 1);
    }

    // The sweep asks only the appliance the copies were recorded on.
    void sweepAsksOnlyTheCopysAppliance()
    {
        QTemporaryDir dir;
        const QDateTime now = QDateTime::currentDateTime();
        const KeptRecordings kept(dir.path(), anna());
        auto whole = kept.begin(u"m-whole"_s, now.addDays(-30));
        whole->finish();
        writeFile(dir.filePath(u"stray.json"_s), "{}");
        const auto before = snapshot(dir.path());
        QCOMPARE(run(kept.sweep(nowhere(QString(64, u'B')), now)), 0);
        QCOMPARE(snapshot(dir.path()), before);
        QVERIFY(!kept.forMeeting(u"m-whole"_s)->unconfirmed);
    }

    // While another process writes a copy, this one can neither list, offer, repair, mark nor
    // delete it, not even when its lock looks old (a recording may run for hours); once that
    // process is gone, its lock no longer counts.
    void copyBeingWrittenElsewhereIsLeftAlone()
    {
        QTemporaryDir dir;
        QProcess child;
        QVERIFY(mebrix::testing::startKeptRecordingChild(child, dir.path(), 50));
        const QStringList wavs = QDir(dir.path()).entryList({ u"*.wav"_s });
        QCOMPARE(wavs.size(), 1);
        const QString wav = dir.filePath(wavs.first());
        const QString lock = KeptRecordings::lockPathOf(wav);
        QVERIFY(QFile::exists(lock));
        {
            QFile file(lock);
            QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly));
            QVERIFY(file.setFileTime(
                QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
        }
        const auto before = snapshot(dir.path());

        const KeptRecordings kept(dir.path(), anna());
        QVERIFY(kept.list().isEmpty());
        QVERIFY(kept.pendingUpload().isEmpty());
        QVERIFY(!kept.forMeeting(u"mtg-killed"_s));
        QCOMPARE(kept.recoverInterrupted(), 0);
        QVERIFY(!kept.remove(u"mtg-killed"_s));
        QVERIFY(!kept.markUploaded(u"mtg-killed"_s, u"m-new"_s));
        // What the upload takes before it reads the file.
        QVERIFY(!kept.claim(KeptRecording { u"mtg-killed"_s, anna(), wav }));
        QCOMPARE(run(kept.sweep(nowhere(), QDateTime::currentDateTime().addDays(30))), 0);
        QCOMPARE(snapshot(dir.path()), before);

        child.kill();
        QVERIFY(child.waitForFinished());
        QCOMPARE(kept.list().size(), 1);
        const auto claimed = kept.claim(kept.list().first());
        QVERIFY(claimed);
        QCOMPARE(claimed->recording().meetingId, u"mtg-killed"_s);
        // Held here now: the listing skips it like any other holder's.
        QVERIFY(kept.list().isEmpty());
    }

    // Whoever follows the folder sees each change once it is done, not while the copy is held:
    // a whole copy the sweep moves to "pending upload", an unfinished one whose writer ends.
    void listenersSeeTheCopyOnceReleased()
    {
        QTemporaryDir dir;
        const KeptRecordings kept(dir.path(), anna());
        const QDateTime now = QDateTime::currentDateTime();
        auto old = kept.begin(u"whole-old"_s, now.addDays(-15));
        old->finish();
        QList<int> seen;
        const auto connection = QObject::connect(&KeptRecordingsNotifier::instance(),
            &KeptRecordingsNotifier::changed, [&] { seen << int(kept.pendingUpload().size()); });
        QCOMPARE(run(kept.sweep(nowhere(), now)), 0);
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last(), 1);
        seen.clear();
        auto cut = kept.begin(u"cut"_s, now);
        cut.reset(); // the app ended mid-recording
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last(), 2);
        QObject::disconnect(connection);
    }

    // Locks left behind: one of a process on this computer that is gone, or from before a restart,
    // no longer counts; one from another computer sharing the folder counts until it is a day old
    // (whether its process lives cannot be checked from here).
    void leftoverLocks_data()
    {
        QTest::addColumn<bool>("thisHost");
        QTest::addColumn<bool>("sameBoot");
        QTest::addColumn<bool>("processLives");
        QTest::addColumn<int>("ageHours");
        QTest::addColumn<bool>("held");
        QTest::newRow("this computer, process gone") << true << true << false << 0 << false;
        QTest::newRow("this computer, before a restart") << true << false << true << 0 << false;
        QTest::newRow("another computer, fresh") << false << true << true << 1 << true;
        QTest::newRow("another computer, a day old") << false << true << true << 25 << false;
    }
    void leftoverLocks()
    {
        QFETCH(bool, thisHost);
        QFETCH(bool, sameBoot);
        QFETCH(bool, processLives);
        QFETCH(int, ageHours);
        QFETCH(bool, held);
        QTemporaryDir dir;
        const KeptRecordings kept(dir.path(), anna());
        QString wav;
        {
            auto writer = kept.begin(u"m-left"_s, QDateTime::currentDateTime());
            writer->markStreamBroken();
            writer->finish();
            wav = writer->recording().path;
        }
        const QString lock = KeptRecordings::lockPathOf(wav);
        const QByteArray contents
            = QByteArray::number(processLives ? QCoreApplication::applicationPid() : deadPid()) + '\n'
            + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n'
            + (thisHost ? QSysInfo::machineHostName().toUtf8() : QByteArray("elsewhere")) + '\n'
            + (thisHost ? QSysInfo::machineUniqueId() : QByteArray("0123456789abcdef0123456789abcdef")) + '\n'
            + (sameBoot ? QSysInfo::bootUniqueId() : QByteArray("not-this-boot")) + '\n';
        writeFile(lock, contents);
        {
            QFile file(lock);
            QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly));
            QVERIFY(file.setFileTime(
                QDateTime::currentDateTime().addSecs(-3600 * ageHours), QFileDevice::FileModificationTime));
        }
        QCOMPARE(kept.pendingUpload().size(), held ? 0 : 1);
        QCOMPARE(bool(kept.claim(KeptRecording { u"m-left"_s, anna(), wav })), !held);
    }

    void meetingIdNeverNamesAPath()
    {
        QTemporaryDir dir;
        const KeptRecordings kept(dir.filePath(u"inner"_s), anna());
        auto writer = kept.begin(u"../../etc/passwd"_s, QDateTime::currentDateTime());
        QVERIFY(writer);
        QCOMPARE(QFileInfo(writer->recording().path).absolutePath(),
            QDir(dir.filePath(u"inner"_s)).absolutePath());
        writer->finish();
        QCOMPARE(kept.forMeeting(u"../../etc/passwd"_s)->path, writer->recording().path);
    }
};

QTEST_GUILESS_MAIN(TestKeptRecordings)
#include "test_kept_recordings.moc"
