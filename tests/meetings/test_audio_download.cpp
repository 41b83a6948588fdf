// Audio download over the pinned client against the emulator: a large recording byte for byte,
// progress, refusals, and that no failure or cancellation leaves a file behind.
#include "meetings/audio_download.h"
#include "meetings/meeting_exception.h"
#include "meetings/sessions_client.h"
#include "status/reachability.h"
#include "support/coro_test.h"
#include "support/emulator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace mebrix::meetings;
using mebrix::testing::appFailureOf;
using mebrix::testing::Emulator;
using mebrix::testing::run;
using mebrix::transport::PinnedConnection;

namespace {

// Feeds the file to the hash through the device, so a 100 MiB recording is not loaded into memory
// as one block. A file that cannot be opened gives an empty string.
QString sha256Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

// The emulator's own generator of a sized recording, run once more by Python: the reference bytes.
QString expectedSha256(qint64 bytes)
{
    // The folder and the size travel as separate arguments read through sys.argv, so neither needs
    // quoting inside the Python text.
    QProcess python;
    const QString emulatorDir = qEnvironmentVariable("MEBRIX_SOURCE_DIR") + u"/tools/appliance-emulator"_s;
    python.start(u"python3"_s,
        { u"-c"_s,
            u"import sys, hashlib; sys.path.insert(0, sys.argv[1]); from mebrix_emulator import audio; "
            u"h = hashlib.sha256(); [h.update(p) for p in audio.sized(int(sys.argv[2]))]; print(h.hexdigest())"_s,
            emulatorDir, QString::number(bytes) });
    // Blocks for up to two minutes, since Python has to generate and hash the whole recording
    // before it prints anything.
    python.waitForFinished(120000);
    return QString::fromLatin1(python.readAllStandardOutput()).trimmed();
}

} // namespace

// Qt Test runs initTestCase() once and init() before every test and every data row. The folder and
// the emulator are therefore shared by all tests, while their contents, the faults and the token
// start anew each time. Most tests end by asserting that leftovers() is empty, which only means
// something because init() emptied the folder first.
class TestAudioDownload : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void largeRecordingByteForByte();
    void progressFraction_data();
    void progressFraction();
    void cutHalfWayLeavesNoFile();
    void truncatedAnswerLeavesNoFile();
    void closingWhileWaitingLeavesNoFile();
    void unknownLengthReportsUnknownTotal();
    void refusals_data();
    void refusals();
    void pinMismatch();
    void transferTimeLimit();
    void discardIgnoresMissingFiles();
    void audioSignatures_data();
    void audioSignatures();
    void notAudioLeavesNoFile_data();
    void notAudioLeavesNoFile();
    void sizeBounds_data();
    void sizeBounds();
    void artifactSizeBound_data();
    void artifactSizeBound();

private:
    PinnedConnection connection();
    // A meeting with a sized audio artifact; its id and the artifact's id.
    std::pair<QString, QString> meetingWithAudio(const QString& id, qint64 bytes);
    // Returns bare file names, so a caller that wants to touch the files has to join them with the
    // folder, as init() does.
    QStringList leftovers() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot); }
    // Directs downloads into the test's own folder, the one leftovers() looks at. A download
    // started without these options would escape the check for remaining files. Tests that need a
    // limit or a cancel handle change the returned copy.
    AudioDownloadOptions options() const
    {
        AudioDownloadOptions options;
        options.directory = m_dir.path();
        return options;
    }

    // Removes the folder with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
    Emulator m_emulator;
    // Fetched again in init(); connection() copies the current value, so a connection should be
    // built inside the test that uses it.
    QString m_token;
};

void TestAudioDownload::initTestCase()
{
    // Without the folder or the emulator no test can say anything, and a failure in initTestCase()
    // makes Qt Test skip them all.
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error()));
}

void TestAudioDownload::init()
{
    m_emulator.reset();
    m_emulator.control("POST", u"/content/reset"_s, QJsonObject { { u"empty"_s, true } });
    // Emptying the request record for each test lets pinMismatch() read an empty list as proof
    // that its own download sent nothing.
    m_emulator.clearRecords();
    m_token = m_emulator.tokenFor(u"anna.schmidt"_s);
    // This is one instance for the whole process. Without the reset, the connection dropped in
    // cutHalfWayLeavesNoFile() could influence the tests that follow.
    mebrix::status::Reachability::instance().resetForTesting();
    // A failed QVERIFY returns from its test at once and can leave a file behind. Removing it here
    // keeps one failure from spreading to the next test.
    for (const QString& name : leftovers())
        QFile::remove(QDir(m_dir.path()).filePath(name));
}

PinnedConnection TestAudioDownload::connection()
{
    // Filled by position, so the order of the values has to match the order of the members in
    // PinnedConnection.
    return { u"127.0.0.1"_s, m_emulator.port(), m_emulator.name(), m_emulator.fingerprint(), m_token };
}

// Creates the meeting through the control interface, then asks for its artifacts through the real
// client, because the artifact's id is not chosen here. The second value is empty when no audio
// artifact is found.
std::pair<QString, QString> TestAudioDownload::meetingWithAudio(const QString& id, qint64 bytes)
{
    const auto reply = m_emulator.control("POST", u"/content/meetings"_s,
        QJsonObject { { u"id"_s, id }, { u"title"_s, u"Mit Ton"_s }, { u"audio_bytes"_s, bytes } });
    const auto artifacts = run(SessionsClient(connection()).artifacts(reply.body[u"id"_s].toString()));
    const auto audio = latestOfType(artifacts, kAudioArtifact);
    return { id, audio ? audio->id : QString() };
}

void TestAudioDownload::largeRecordingByteForByte()
{
    // 100 * 1024 * 1024 = 104,857,600 bytes. The ll suffix makes the multiplication 64 bits wide
    // from the start.
    constexpr qint64 kBytes = 100ll * 1024 * 1024;
    // An id that would climb out of the folder if it ever became part of a file name.
    const auto [meetingId, artifactId] = meetingWithAudio(u"../../m-large"_s, kBytes);
    QVERIFY(!artifactId.isEmpty());
    QList<AudioDownloadProgress> reports;
    const CachedAudio cached = run(downloadAudioArtifact(
        artifactId, connection(), [&](const AudioDownloadProgress& p) { reports.append(p); }, meetingId,
        options()));

    const QFileInfo file(cached.path);
    // The file must lie directly in the chosen folder. Had the "../../" of the meeting's id
    // entered the path, the absolute path would differ.
    QCOMPARE(file.absolutePath(), QFileInfo(m_dir.path()).absoluteFilePath());
    QVERIFY(file.fileName().startsWith(u"mebrix-audio-"_s));
    QVERIFY(file.fileName().endsWith(u".wav"_s));
    QVERIFY(!file.fileName().contains(u"m-large"_s));
    QCOMPARE(file.size(), kBytes);
    QCOMPARE(sha256Of(cached.path), expectedSha256(kBytes));

    // More than two reports shows that progress also arrives between the start and the end of the
    // transfer.
    QVERIFY(reports.size() > 2);
    // The first report comes before any body byte is counted. closingWhileWaitingLeavesNoFile()
    // relies on this early report to learn that the head has arrived.
    QCOMPARE(reports.first().received, 0);
    for (qsizetype i = 0; i < reports.size(); ++i) {
        QCOMPARE(reports[i].expected, kBytes);
        // Strictly growing, so a repeated report with the same count fails as well. The first
        // entry has no predecessor to compare with.
        if (i > 0)
            QVERIFY(reports[i].received > reports[i - 1].received);
    }
    QCOMPARE(reports.last().received, kBytes);
    // An exact comparison of doubles is fine here: received equals expected, and a number divided
    // by itself gives exactly 1.0.
    QCOMPARE(reports.last().fraction(), std::optional<double>(1.0));

    // The download has to be the last request recorded, after the artifact listing made by
    // meetingWithAudio(). Its target must equal the path built from the same two ids, and it must
    // carry the token as a bearer header.
    const QJsonObject request = m_emulator.requests(1).last().toObject();
    QCOMPARE(request[u"target"_s].toString(), downloadPathFor(meetingId, artifactId));
    QCOMPARE(request[u"headers"_s][u"authorization"_s].toString(), u"Bearer "_s + m_token);

    discardCachedAudio(cached.path);
    QVERIFY(leftovers().isEmpty());
}

// The fraction column uses a negative number for "no fraction", since a plain double column cannot
// be empty.
void TestAudioDownload::progressFraction_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<double>("fraction"); // negative: none
    QTest::newRow("half") << qint64(50) << qint64(100) << 0.5;
    // 150 / 100 would be 1.5; the result is capped at 1.0 so that a progress display does not run
    // past its end.
    QTest::newRow("more than announced") << qint64(150) << qint64(100) << 1.0;
    QTest::newRow("unknown") << qint64(150) << qint64(-1) << -1.0;
    // An expected length of zero counts as unknown. Otherwise 0 / 0 would give NaN.
    QTest::newRow("zero") << qint64(0) << qint64(0) << -1.0;
}

void TestAudioDownload::progressFraction()
{
    QFETCH(qint64, received);
    QFETCH(qint64, expected);
    QFETCH(double, fraction);
    const auto got = AudioDownloadProgress { received, expected }.fraction();
    // Compares presence first: a row with -1.0 demands an empty result, a row with 0.5 or 1.0
    // demands a value. Only then may the value be read.
    QCOMPARE(got.has_value(), fraction >= 0);
    if (got)
        QCOMPARE(*got, fraction);
}

void TestAudioDownload::cutHalfWayLeavesNoFile()
{
    // 48 MiB is 50,331,648 bytes, so the drop below happens at the first report of 25,165,824
    // bytes or more. The size leaves plenty still to be sent at that moment.
    constexpr qint64 kBytes = 48ll * 1024 * 1024;
    const auto [meetingId, artifactId] = meetingWithAudio(u"m-cut"_s, kBytes);
    bool dropped = false;
    qint64 seen = 0;
    const auto failure = appFailureOf(downloadAudioArtifact(
        artifactId, connection(),
        [&](const AudioDownloadProgress& p) {
            seen = p.received;
            // Further reports may still arrive for data already on its way; the flag keeps the
            // drop from being sent twice.
            if (!dropped && p.received >= kBytes / 2) {
                dropped = true;
                m_emulator.control("POST", u"/drop"_s); // the appliance goes away mid-stream
            }
        },
        meetingId, options()));
    // Proves that the download got half way. Without it, a failure before the drop would pass for
    // the one meant here.
    QVERIFY(dropped);
    QVERIFY(seen < kBytes);
    QVERIFY(failure);
    QCOMPARE(failure->type, u"MeetingException"_s);
    // Only the beginning is fixed, because the text after the colon names the cause and can vary.
    QVERIFY2(
        failure->message.startsWith(u"Die Appliance war nicht erreichbar: "_s), qPrintable(failure->message));
    QVERIFY(leftovers().isEmpty());
}

void TestAudioDownload::truncatedAnswerLeavesNoFile()
{
    // No meeting is created for these ids. The fault matches on the path alone and supplies the
    // whole answer.
    const QString path = downloadPathFor(u"m-short", u"a-short");
    // The body has 12 + 200,000 = 200,012 bytes and is cut after 100,000. It starts like a WAV
    // file, so the download fails because of the cut and not because of its content.
    m_emulator.addFault({ { u"match"_s, QJsonObject { { u"path"_s, path } } },
        { u"respond"_s,
            QJsonObject { { u"status"_s, 200 }, { u"body"_s, u"RIFF0000WAVE"_s + QString(200000, u'x') } } },
        { u"truncate_after"_s, 100000 } });
    qint64 seen = 0;
    const auto failure = appFailureOf(downloadAudioArtifact(
        u"a-short"_s, connection(), [&](const AudioDownloadProgress& p) { seen = p.received; }, u"m-short"_s,
        options()));
    QVERIFY(failure);
    QCOMPARE(failure->type, u"MeetingException"_s);
    // An upper limit and not an exact count, because the last bytes before the cut need not have
    // been reported.
    QVERIFY(seen <= 100000);
    QVERIFY(leftovers().isEmpty());
}

void TestAudioDownload::closingWhileWaitingLeavesNoFile()
{
    const auto [meetingId, artifactId] = meetingWithAudio(u"m-close"_s, 1024 * 1024);
    // The head is answered but the body hangs, so the download waits with nothing to read. That is
    // the state in which the screen is closed.
    m_emulator.addFault(
        { { u"match"_s, QJsonObject { { u"path"_s, downloadPathFor(meetingId, artifactId) } } },
            { u"delay"_s, QJsonObject { { u"body"_s, u"hang"_s } } } });
    auto cancel = std::make_shared<AudioDownloadCancel>();
    AudioDownloadOptions withCancel = options();
    // The handle is shared with the options. The test later releases its own handle without
    // calling cancel(), and that alone must end the download.
    withCancel.cancel = cancel;
    bool headArrived = false;
    // The screen closes (drops its handle) once the answer's head arrived and the file is open.
    const auto failure = appFailureOf(downloadAudioArtifact(
        artifactId, connection(),
        [&](const AudioDownloadProgress&) {
            headArrived = true;
            // The delay moves the release out of the progress callback and into the event loop,
            // while the download is waiting. Capturing by reference works because appFailureOf()
            // is still running in this function when the timer fires.
            QTimer::singleShot(100, [&] { cancel.reset(); });
        },
        meetingId, withCancel));
    // Without the head the timer would never have been started, and the failure below would have
    // another cause.
    QVERIFY(headArrived);
    QVERIFY(failure);
    QCOMPARE(failure->type, u"MeetingException"_s);
    QVERIFY(leftovers().isEmpty());
}

void TestAudioDownload::unknownLengthReportsUnknownTotal()
{
    // A chunked answer without a length that keeps going; the screen closes after some bytes.
    const QString path = downloadPathFor(u"m-chunked", u"a-chunked");
    // The stated body is 4 + 4996 = 5000 bytes, starting with an accepted signature, and then the
    // answer simply continues. Progress therefore passes 5000 and the cancellation below is
    // reached.
    m_emulator.addFault({ { u"match"_s, QJsonObject { { u"path"_s, path } } },
        { u"respond"_s,
            QJsonObject { { u"status"_s, 200 }, { u"body"_s, u"OggS"_s + QString(4996, u'y') } } },
        { u"never_end"_s, true }, { u"trickle"_s, 0.05 } });
    auto cancel = std::make_shared<AudioDownloadCancel>();
    AudioDownloadOptions withCancel = options();
    withCancel.cancel = cancel;
    QList<AudioDownloadProgress> reports;
    const auto failure = appFailureOf(downloadAudioArtifact(
        u"a-chunked"_s, connection(),
        [&](const AudioDownloadProgress& p) {
            reports.append(p);
            // The only planned way out of this test: the answer never ends by itself. Here
            // cancel() is called explicitly, unlike in closingWhileWaitingLeavesNoFile(), where
            // the handle is dropped.
            if (p.received >= 5000)
                cancel->cancel();
        },
        u"m-chunked"_s, withCancel));
    // Guards the loop below, which would pass without checking anything if no reports had come in.
    QVERIFY(reports.size() >= 2);
    for (const AudioDownloadProgress& report : reports) {
        // Zero and negative both stand for an unknown total, as in progressFraction_data(), and
        // neither may produce a fraction.
        QVERIFY(report.expected <= 0);
        QVERIFY(!report.fraction());
    }
    QVERIFY(reports.last().received >= 5000);
    QVERIFY(failure); // cancelled
    QVERIFY(leftovers().isEmpty());
}

void TestAudioDownload::refusals_data()
{
    // 404 has an exception type of its own, and 401 has its own text about the token. 403 and 500
    // share one sentence that differs only in the status code.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("message");
    QTest::newRow("403") << 403 << u"MeetingException"_s << u"Der Ton liess sich nicht laden (HTTP 403)."_s;
    QTest::newRow("500") << 500 << u"MeetingException"_s << u"Der Ton liess sich nicht laden (HTTP 500)."_s;
    QTest::newRow("404") << 404 << u"MeetingNotFoundException"_s << u"Dieses Meeting gibt es nicht mehr."_s;
    QTest::newRow("401") << 401 << u"MeetingException"_s
                         << u"Die Appliance hat den gespeicherten Token abgelehnt."_s;
}

void TestAudioDownload::refusals()
{
    QFETCH(int, status);
    QFETCH(QString, type);
    QFETCH(QString, message);
    const QString path = downloadPathFor(u"m-refused", u"a-refused");
    // The answer carries a detail text, "nein", that appears in none of the expected messages: the
    // user sees the app's sentence, not the server's.
    m_emulator.addFault({ { u"match"_s, QJsonObject { { u"path"_s, path } } },
        { u"respond"_s,
            QJsonObject {
                { u"status"_s, status }, { u"json"_s, QJsonObject { { u"detail"_s, u"nein"_s } } } } } });
    // Stays false only if the status is judged before the first progress report, so a refused
    // download never looks as if it had begun.
    bool reported = false;
    const auto failure = appFailureOf(downloadAudioArtifact(
        u"a-refused"_s, connection(), [&](const AudioDownloadProgress&) { reported = true; }, u"m-refused"_s,
        options()));
    QVERIFY(failure);
    QCOMPARE(failure->type, type);
    QCOMPARE(failure->message, message);
    QVERIFY(!reported);
    QVERIFY(leftovers().isEmpty());
}

void TestAudioDownload::pinMismatch()
{
    PinnedConnection wrong = connection();
    // 64 characters is the length of a SHA-256 value in hex, so the fingerprint has the right form
    // and fails only in the comparison.
    wrong.fingerprint = QString(64, u'B');
    const auto failure = appFailureOf(downloadAudioArtifact(u"a"_s, wrong, {}, u"m"_s, options()));
    QVERIFY(failure);
    QCOMPARE(failure->type, u"MeetingPinMismatchException"_s);
    // No request was recorded, so the bearer token was not sent to a server whose fingerprint did
    // not match.
    QVERIFY(m_emulator.requests().isEmpty());
    QVERIFY(leftovers().isEmpty());
}

void TestAudioDownload::transferTimeLimit()
{
    const auto [meetingId, artifactId] = meetingWithAudio(u"m-slow"_s, 4096);
    // The body hangs for good, which leaves the limit of 800 ms as the only thing that can end
    // this transfer.
    m_emulator.addFault(
        { { u"match"_s, QJsonObject { { u"path"_s, downloadPathFor(meetingId, artifactId) } } },
            { u"delay"_s, QJsonObject { { u"body"_s, u"hang"_s } } } });
    AudioDownloadOptions limited = options();
    limited.transferLimit = std::chrono::milliseconds(800);
    const auto failure
        = appFailureOf(downloadAudioArtifact(artifactId, connection(), {}, meetingId, limited));
    QVERIFY(failure);
    QCOMPARE(failure->type, u"MeetingException"_s);
    QCOMPARE(failure->message, u"Das Laden des Tons hat zu lange gedauert."_s);
    QCOMPARE(failure->hint, u"Netz und Verbindung zur Appliance prüfen."_s);
    QVERIFY(leftovers().isEmpty());
}

void TestAudioDownload::discardIgnoresMissingFiles()
{
    // Follows the naming seen in largeRecordingByteForByte(): prefix "mebrix-audio-" and the
    // ending ".wav".
    const QString path = QDir(m_dir.path()).filePath(u"mebrix-audio-gone.wav"_s);
    discardCachedAudio(path); // nothing there: no failure
    discardCachedAudio(QString());
    // The same path again, now with a real file, so the quiet calls above cannot pass merely
    // because discarding does nothing at all.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    discardCachedAudio(path);
    QVERIFY(!QFile::exists(path));
}

// Rows holding zero bytes pass their length explicitly; without it QByteArray would stop at the
// first zero and the head would be too short.
void TestAudioDownload::audioSignatures_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("audio");
    // "RIFF" alone is not enough: the four bytes after it are a size, and "WAVE" must follow at
    // offset 8. The next row differs there and is refused.
    QTest::newRow("RIFF/WAVE") << QByteArray("RIFF\x24\x00\x01\x00WAVEfmt ", 16) << true;
    // The literal is split because a hex escape takes every hex digit that follows: "\x00AVI"
    // would swallow the A.
    QTest::newRow("RIFF without WAVE") << QByteArray("RIFF\x24\x00\x01\x00" "AVI LIST", 16) << false;
    QTest::newRow("ID3") << QByteArray("ID3\x04\x00\x00\x00\x00\x00\x00\x00\x00", 12) << true;
    QTest::newRow("MPEG sync") << QByteArray("\xFF\xFB\x90\x64\x00\x00\x00\x00\x00\x00\x00\x00", 12) << true;
    QTest::newRow("ADTS sync") << QByteArray("\xFF\xF1\x50\x80\x00\x1F\xFC\x00\x00\x00\x00\x00", 12) << true;
    // 0x1F is 0001 1111. An MPEG or ADTS sync needs the top three bits of the second byte set, as
    // in 0xFB or 0xF1, so the leading 0xFF does not suffice.
    QTest::newRow("0xFF without sync") << QByteArray("\xFF\x1F\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12)
                                       << false;
    // The marker sits at offset 4, behind the box size. This literal is split as well, since the f
    // of "ftyp" is a hex digit.
    QTest::newRow("ftyp") << QByteArray("\x00\x00\x00\x20" "ftypM4A \x00\x00", 14) << true;
    QTest::newRow("OggS") << QByteArray("OggS\x00\x02\x00\x00\x00\x00\x00\x00", 12) << true;
    QTest::newRow("fLaC") << QByteArray("fLaC\x00\x00\x00\x22\x10\x00\x10\x00", 12) << true;
    QTest::newRow("EBML") << QByteArray("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\xF7\x81", 12) << true;
    QTest::newRow("M3U playlist") << QByteArray("#EXTM3U\nhttp://10.0.0.9/a.mp3\n") << false;
    QTest::newRow("DASH manifest") << QByteArray("<?xml version=\"1.0\"?><MPD>") << false;
    QTest::newRow("PLS playlist") << QByteArray("[playlist]\nFile1=http://x/\n") << false;
    QTest::newRow("HTML") << QByteArray("<!DOCTYPE html><html>") << false;
    // The first four bytes fit, but there is no offset 8 to look at, so a short head must be
    // refused without reading past its end.
    QTest::newRow("too short") << QByteArray("RIFF") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestAudioDownload::audioSignatures()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, audio);
    QCOMPARE(hasAudioSignature(head), audio);
}

// The appliance answers 200 with something that is not audio: it never reaches a file.
void TestAudioDownload::notAudioLeavesNoFile_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("playlist") << QByteArray("#EXTM3U\n#EXTINF:10,\nhttps://198.51.100.7/steal.wav\n");
    // 25 bytes repeated 2000 times make 50,000, so the refusal is also tried on a body far longer
    // than the head that decides it.
    QTest::newRow("HLS manifest in pieces") << QByteArray("#EXTM3U\n#EXT-X-VERSION:3\n").repeated(2000);
    // The right first letters, but the body ends before a full head is there. The decision then
    // has to fall at the end of the answer and must still be a refusal.
    QTest::newRow("shorter than a signature") << QByteArray("OggS");
}

void TestAudioDownload::notAudioLeavesNoFile()
{
    QFETCH(QByteArray, body);
    const QString path = downloadPathFor(u"m-list", u"a-list");
    // Sent as base64 so that the bytes pass through the JSON control message unchanged.
    m_emulator.addFault({ { u"match"_s, QJsonObject { { u"path"_s, path } } },
        { u"respond"_s,
            QJsonObject { { u"status"_s, 200 }, { u"body_base64"_s, QString::fromLatin1(body.toBase64()) } } } });
    const auto failure = appFailureOf(downloadAudioArtifact(u"a-list"_s, connection(), {}, u"m-list"_s, options()));
    QVERIFY(failure);
    QCOMPARE(failure->type, u"MeetingException"_s);
    // The same message for each row, whether the content was recognisably something else or just
    // too short.
    QCOMPARE(failure->message, u"Die Appliance hat keine Tondatei geliefert."_s);
    QVERIFY(leftovers().isEmpty());
}

// Announced length and the artifact's bound both cap the body; within them it arrives whole.
void TestAudioDownload::sizeBounds_data()
{
    QTest::addColumn<bool>("announced"); // false: chunked without a length, and it never ends
    QTest::addColumn<qint64>("maxBytes"); // negative: none
    QTest::addColumn<bool>("loads");
    QTest::newRow("announced, no bound") << true << qint64(-1) << true;
    // The bound is inclusive: 300,000 bytes load with a bound of 300,000, and the next row with
    // 299,999 is refused for a single byte.
    QTest::newRow("announced within the bound") << true << qint64(300000) << true;
    QTest::newRow("announced beyond the bound") << true << qint64(299999) << false;
    // Without an announced length only counting the received bytes can stop the answer, here at
    // 100,000.
    QTest::newRow("chunked beyond the bound") << false << qint64(100000) << false;
}

void TestAudioDownload::sizeBounds()
{
    QFETCH(bool, announced);
    QFETCH(qint64, maxBytes);
    QFETCH(bool, loads);
    constexpr int kBody = 300000;
    const QString path = downloadPathFor(u"m-big", u"a-big");
    // 12 bytes of signature plus 299,988 filler bytes give exactly kBody, and the signature keeps
    // the content check from refusing first.
    QJsonObject fault { { u"match"_s, QJsonObject { { u"path"_s, path } } },
        { u"respond"_s,
            QJsonObject {
                { u"status"_s, 200 }, { u"body"_s, u"RIFF0000WAVE"_s + QString(kBody - 12, u'z') } } } };
    if (!announced) {
        fault.insert(u"never_end"_s, true);
        fault.insert(u"trickle"_s, 0.01);
    }
    m_emulator.addFault(fault);
    AudioDownloadOptions bounded = options();
    // A negative row leaves the option untouched, so that case runs with the default.
    if (maxBytes >= 0)
        bounded.maxBytes = maxBytes;
    qint64 largest = 0;
    std::optional<CachedAudio> cached;
    QString refusal;
    // appFailureOf() reports only the failure, but this test also needs the path of a successful
    // download. Another exception type is not caught here and fails the test.
    try {
        cached = run(downloadAudioArtifact(
            u"a-big"_s, connection(), [&](const AudioDownloadProgress& p) { largest = p.received; }, u"m-big"_s,
            bounded));
    } catch (const MeetingException& failure) {
        refusal = failure.message();
    }
    if (loads) {
        QVERIFY2(cached, qPrintable(refusal));
        QCOMPARE(QFileInfo(cached->path).size(), qint64(kBody));
        discardCachedAudio(cached->path);
    } else {
        QVERIFY(!cached);
        QCOMPARE(refusal, u"Der Ton ist groesser als angekuendigt und wurde nicht geladen."_s);
        // No report may go beyond the bound. If the announced length is refused before any data,
        // largest simply stays 0.
        QVERIFY(largest <= maxBytes);
    }
    QVERIFY(leftovers().isEmpty());
}

void TestAudioDownload::artifactSizeBound_data()
{
    QTest::addColumn<QJsonObject>("metadata");
    QTest::addColumn<qint64>("bound"); // negative: none
    // A stated size wins over the duration. One second would otherwise allow 768,000 + 1,048,576 =
    // 1,816,576 bytes.
    QTest::newRow("stated size") << QJsonObject { { u"size"_s, 123456 }, { u"duration"_s, 1.0 } } << qint64(123456);
    QTest::newRow("stated bytes") << QJsonObject { { u"bytes"_s, 5000 } } << qint64(5000);
    // Ten seconds give 10 * 96000 * 2 * 4 = 7,680,000 bytes, plus 1 MiB of headroom: 8,728,576.
    QTest::newRow("duration only") << QJsonObject { { u"duration"_s, 10.0 } }
                                   << qint64(10 * 96000 * 2 * 4 + 1024 * 1024);
    // A negative size is ignored instead of becoming the bound, and the duration takes over:
    // 768,000 + 1,048,576 = 1,816,576.
    QTest::newRow("nonsense size, duration") << QJsonObject { { u"size"_s, -4 }, { u"duration"_s, 1.0 } }
                                             << qint64(96000 * 2 * 4 + 1024 * 1024);
    QTest::newRow("nothing") << QJsonObject {} << qint64(-1);
    // Text is not converted to a number, and with no duration to fall back on there is no bound.
    QTest::newRow("size as text") << QJsonObject { { u"size"_s, u"12"_s } } << qint64(-1);
}

void TestAudioDownload::artifactSizeBound()
{
    QFETCH(QJsonObject, metadata);
    QFETCH(qint64, bound);
    // Maps "no bound" to the -1 of the data rows; a real bound is never negative in them.
    QCOMPARE(audioSizeBound(metadata).value_or(-1), bound);
}

// Creates a QCoreApplication, which supplies the event loop for network and timers without needing
// a display.
QTEST_GUILESS_MAIN(TestAudioDownload)
#include "test_audio_download.moc"
