/*
 * Checks the text log and the WAV probe by running them against real temporary directories and
 * reading back what lands on disk. Both objects follow the same path: construct with a base
 * directory, start, feed with lines or samples, close. Where file names or times matter, a test
 * passes in its own clock, so the expected names are exact. Each test builds its own directory and
 * objects; the process umask is the one thing shared, and the test that changes it puts it back.
 */
#include "system_audio/hybrid_log.h"
#include "system_audio/hybrid_probe.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

using namespace mebrix::system_audio;

namespace {

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison
// of size or content.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// There is no bounds check: the caller must make sure that four bytes exist from `at` on.
quint32 le32(const QByteArray& bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

} // namespace

class TestHybridLogProbe : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void logLinesAndFile()
    {
        QTemporaryDir dir;
        QDateTime now(QDate(2026, 3, 5), QTime(9, 4, 7));
        // The clock captures `now` by reference, so moving the variable on moves the log's time.
        IoHybridLog log(dir.path(), [&] { return now; });
        log.start(OutputDeviceKind::headphones, true);
        now = now.addSecs(75);
        log.line(QStringLiteral("Pause an"));
        now = now.addSecs(3600);
        log.line(QStringLiteral("Pause aus"));
        log.close();
        const QString path
            = QDir(dir.path()).filePath(QStringLiteral("hybrid-protokoll/20260305-090407.txt"));
        QCOMPARE(log.path(), std::optional<QString>(path));
        // Stamps count minutes from the start and do not roll over into hours: 75 s gives 1:15,
        // and 3675 s gives 61:15.
        QCOMPARE(QString::fromUtf8(readAll(path)),
            QStringLiteral(
                "# Mebrix, hybrides Audio\nBeginn: 2026-03-05T09:04:07.000\nAusgabegeraet: headphones\n"
                "Systemton: erfasst\n\n[1:15] Pause an\n[61:15] Pause aus\n\nEnde: "
                "2026-03-05T10:05:22.000\n"));
        // The year is not padded to four digits, so 987 gives a name one character shorter.
        QCOMPARE(IoHybridLog::fileName(QDateTime(QDate(987, 12, 31), QTime(23, 59, 1))),
            QStringLiteral("9871231-235901.txt"));
    }

    void logKeepsTheFiftyNewest()
    {
        QTemporaryDir dir;
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("hybrid-protokoll"));
        QVERIFY(QDir().mkpath(folder));
        // The names run from 20250100-120000 to 20250105-120004, so sorting by name is sorting by
        // age.
        for (int i = 0; i < 55; ++i) {
            QFile file(QDir(folder).filePath(
                QStringLiteral("2025010%1-1200%2.txt").arg(i / 10).arg(i % 10, 2, 10, QLatin1Char('0'))));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        IoHybridLog log(dir.path(), [] { return QDateTime(QDate(2026, 1, 1), QTime(8, 0)); });
        log.start(OutputDeviceKind::unknown, false);
        QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
        // Starting drops the five oldest of the 55 files. The new log is not among these 50 yet;
        // it is the 51st after closing.
        QCOMPARE(files.size(), 50);
        QCOMPARE(files.first(), QStringLiteral("20250100-120005.txt"));
        log.close();
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 51);
        QVERIFY(readAll(*log.path()).contains("Systemton: nicht verfuegbar\n"));
    }

    void logWithoutFolderWritesNothing()
    {
        QTemporaryDir dir;
        // A file where the folder would go.
        QFile blocker(QDir(dir.path()).filePath(QStringLiteral("hybrid-protokoll")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        IoHybridLog log(dir.path());
        log.start(OutputDeviceKind::speakers, true);
        QVERIFY(!log.path());
        log.line(QStringLiteral("x"));
        log.close();
        // With no file to write to, the lines are still kept in memory.
        QCOMPARE(log.lines().size(), 6);
    }

    void probeOffWritesNothing()
    {
        QTemporaryDir dir;
        IoHybridProbe probe(dir.path(), false);
        probe.start();
        const std::vector<std::int16_t> samples(320, 1);
        probe.write(samples, samples, samples);
        probe.close();
        QVERIFY(!probe.isActive());
        QVERIFY(!QDir(dir.path()).exists(QStringLiteral("tonprobe")));
    }

    void probeTracksAndHeaders()
    {
        QTemporaryDir dir;
        IoHybridProbe probe(dir.path(), true, [] { return QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6)); });
        probe.start();
        QVERIFY(probe.isActive());
        QCOMPARE(probe.folder(), QDir(dir.path()).filePath(QStringLiteral("tonprobe/20260203-040506")));
        const std::vector<std::int16_t> microphone(320, 1);
        const std::vector<std::int16_t> mixed(320, -2);
        const std::vector<std::int16_t> system(100, 3);
        // The system track is shorter on purpose: tracks are not padded to equal length, so it
        // ends at 100 samples while the others reach 640.
        probe.write(microphone, mixed, system);
        probe.write(microphone, mixed, {});
        probe.close();
        const struct {
            const char* name;
            int samples;
            std::int16_t value;
        } expected[]
            = { { "mikrofon.wav", 640, 1 }, { "systemton.wav", 100, 3 }, { "mischung.wav", 640, -2 } };
        for (const auto& track : expected) {
            const QByteArray bytes = readAll(QDir(probe.folder()).filePath(QString::fromLatin1(track.name)));
            // The size comes first because a failed comparison leaves the test, which keeps the
            // reads below in bounds. For 640 samples: 1324 bytes in the file, 1316 at offset 4,
            // 1280 at offset 40.
            QCOMPARE(bytes.size(), 44 + 2 * track.samples);
            QCOMPARE(bytes.left(4), QByteArray("RIFF"));
            QCOMPARE(le32(bytes, 4), quint32(36 + 2 * track.samples));
            QCOMPARE(le32(bytes, 24), 16000U);
            QCOMPARE(le32(bytes, 40), quint32(2 * track.samples));
            QCOMPARE(qFromLittleEndian<qint16>(bytes.constData() + 44), track.value);
        }
    }

    // Probe tracks and logs hold what was said in the room: the owner's alone, whatever the umask.
    void probeAndLogArePrivate()
    {
        QTemporaryDir dir;
        // Under this mask, files and folders made with default modes would be readable by others,
        // so 0600 and 0700 can only come from the code under test.
        const mode_t mask = umask(0022);
        const auto clock = [] { return QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6)); };
        IoHybridProbe probe(dir.path(), true, clock);
        probe.start();
        probe.write(std::vector<std::int16_t>(320, 1), std::vector<std::int16_t>(320, 2), {});
        probe.close();
        IoHybridLog log(dir.path(), clock);
        log.start(OutputDeviceKind::speakers, true);
        log.close();
        // Restored before the first check, since a failing check returns early and the mask
        // applies to the whole process.
        umask(mask);
        const auto modeOf = [](const QString& path) {
            // `struct` is needed here because the function `stat` hides the type of the same name.
            struct stat info { };
            return stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
        };
        const QString probes = QDir(dir.path()).filePath(QStringLiteral("tonprobe"));
        QCOMPARE(modeOf(probes), 0700);
        QCOMPARE(modeOf(probe.folder()), 0700);
        const QStringList tracks = QDir(probe.folder()).entryList(QDir::Files);
        // An empty system track still gets its file; the count also keeps the loop below from
        // passing on an empty list.
        QCOMPARE(tracks.size(), 3);
        for (const QString& name : tracks)
            QCOMPARE(modeOf(QDir(probe.folder()).filePath(name)), 0600);
        QVERIFY(log.path());
        QCOMPARE(modeOf(QFileInfo(*log.path()).path()), 0700);
        QCOMPARE(modeOf(*log.path()), 0600);
    }

    void probeStopsAfterThirtyMinutes()
    {
        QTemporaryDir dir;
        IoHybridProbe probe(dir.path(), true);
        probe.start();
        const std::vector<std::int16_t> chunk(1'600'000, 0); // 100 s
        // Eighteen chunks make exactly 30 minutes, so the nineteenth runs past it.
        for (int i = 0; i < 19; ++i) // 31 min 40 s
            probe.write(chunk, chunk, chunk);
        QVERIFY(!probe.isActive());
        // Read without calling close: on reaching the limit the probe has already put the final
        // sizes into the header.
        const QByteArray header
            = readAll(QDir(probe.folder()).filePath(QStringLiteral("mischung.wav"))).left(44);
        QCOMPARE(le32(header, 40), quint32(IoHybridProbe::kMaxSamples * 2));
        QCOMPARE(QFileInfo(QDir(probe.folder()).filePath(QStringLiteral("mikrofon.wav"))).size(),
            44 + IoHybridProbe::kMaxSamples * 2);
    }

    void probeKeepsFiveRecordings()
    {
        QTemporaryDir dir;
        for (int i = 0; i < 7; ++i) {
            IoHybridProbe probe(
                dir.path(), true, [i] { return QDateTime(QDate(2026, 1, 1 + i), QTime(10, 0)); });
            probe.start();
            probe.close();
        }
        const QStringList folders = QDir(QDir(dir.path()).filePath(QStringLiteral("tonprobe")))
                                        .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        // Seven recordings on consecutive days leave the 3rd to the 7th. The extra parentheses
        // keep the macro from splitting the list at its commas.
        QCOMPARE(folders,
            (QStringList { QStringLiteral("20260103-100000"), QStringLiteral("20260104-100000"),
                QStringLiteral("20260105-100000"), QStringLiteral("20260106-100000"),
                QStringLiteral("20260107-100000") }));
    }
};

QTEST_GUILESS_MAIN(TestHybridLogProbe)
#include "test_hybrid_log_probe.moc"
