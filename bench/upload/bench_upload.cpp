// A large audio upload (500 MB unless MEBRIX_BENCH_UPLOAD_MB says otherwise) over the pinned
// connection, against curl uploading the same file as the same multipart body to the same
// emulator in the same run. The file is made in a temporary folder at start and deleted at the end.
//
// Reported: throughput of both and their ratio, and of Qt's bare TLS socket writing the same body
// (the floor for anything on QSslSocket); this process's resident memory before the upload
// and its highest value while the file streams (sampled at every progress report), so a body that
// piles up in memory shows as growth; the emulator's SHA-256 of what it stored, checked against
// the file.
// Run: build/bench/upload/bench_upload
#include "bench/support/curl_compare.h"
#include "bench/support/resident_memory.h"
#include "meetings/sessions_client.h"
#include "recording/session_client.h"
#include "support/coro_test.h"
#include "support/emulator.h"
#include "upload/audio_upload.h"
#include "upload/upload_rules.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace mebrix;
using mebrix::bench::IterationTimes;
using mebrix::testing::Emulator;
using mebrix::testing::run;

namespace {

// main sets these before the benchmarks run: first the file with its hash and size, then the
// emulator, the token and the pin. The benchmarks only read them.
Emulator* emulator = nullptr;
QString token;
QString filePath;
QString fileSha;
qint64 fileSize = 0;
QString curlPin;
IterationTimes secondsPerIteration;
// Written by BM_PinnedUpload and printed by main at the end.
double rssBeforeMb = 0;
double rssPeakMb = 0;

transport::PinnedConnection connection()
{
    return { u"127.0.0.1"_s, emulator->port(), emulator->name(), emulator->fingerprint(), token };
}

// Each upload gets a meeting of its own, created before the timer starts.
QString newMeeting()
{
    return run(recording::createSession(connection(), std::nullopt, u"Bench"_s));
}

void forget(const QString& meetingId)
{
    // The stored copy goes with the meeting; 500 MB per run would otherwise pile up in /tmp.
    const meetings::SessionsClient client(connection());
    try {
        run(client.deleteMeeting(meetingId));
    } catch (const std::exception& e) {
        // A meeting that could not be deleted costs disk space but does not spoil the measurement,
        // so it is only printed.
        std::fprintf(stderr, "meeting not deleted: %s\n", e.what());
    }
}

// Compares the emulator's last upload attempt with the file's hash and size; no attempt at all
// counts as a failure.
bool storedIntact()
{
    const QJsonArray attempts = emulator->control("GET", u"/upload"_s).body[u"attempts"_s].toArray();
    const bool ok = !attempts.isEmpty() && attempts.last()[u"sha256"_s].toString() == fileSha
        && attempts.last()[u"size"_s].toInteger() == fileSize;
    // Clears the attempts after they were read, whatever the outcome, so the next check cannot
    // mistake an older upload for its own.
    emulator->control("POST", u"/upload/reset"_s);
    return ok;
}

void BM_PinnedUpload(benchmark::State& state)
{
    for (auto _ : state) {
        const QString meetingId = newMeeting();
        // Taken after the meeting exists and before the upload begins, so the growth shown later
        // belongs to the upload.
        const double before = mebrix::bench::residentMegabytes();
        double peak = before;
        // Starts below zero so that a first report of 0 bytes still counts as progress.
        qint64 lastSent = -1;
        bool monotonic = true;
        upload::AudioUploadOptions options;
        // Tries another chunk size without a rebuild: 256 means 262144 bytes. Unset, zero or
        // negative values leave the default of the options.
        if (const int kb = qEnvironmentVariableIntValue("MEBRIX_BENCH_CHUNK_KB"); kb > 0)
            options.chunkSize = qint64(kb) * 1024;
        QElapsedTimer t;
        t.start();
        run(upload::uploadAudioFile(
            connection(), filePath,
            [&](const upload::UploadProgress& progress) {
                // Each report has to be larger than the one before; 0, 100, 100 would fail the
                // benchmark.
                monotonic = monotonic && progress.sent > lastSent;
                lastSent = progress.sent;
                // Reads /proc at every report, and that small cost is part of the measured time.
                peak = std::max(peak, mebrix::bench::residentMegabytes());
            },
            meetingId, options));
        secondsPerIteration.record(state, "pinned_upload", double(t.nsecsElapsed()) / 1e9);
        // The last report has to equal the file size, which shows that progress counts the file's
        // bytes without the multipart framing. The emulator is asked only after the time was
        // recorded.
        if (!monotonic || lastSent != fileSize || !storedIntact()) {
            state.SkipWithError("progress or stored file wrong");
            return;
        }
        rssBeforeMb = before;
        // Keeps the highest value over all iterations, while the value before the upload is that
        // of the latest one.
        rssPeakMb = std::max(rssPeakMb, peak);
        forget(meetingId);
    }
    state.SetBytesProcessed(fileSize * state.iterations());
    state.counters["rss_before_mb"] = rssBeforeMb;
    state.counters["rss_peak_mb"] = rssPeakMb;
}

void BM_CurlUpload(benchmark::State& state)
{
    for (auto _ : state) {
        const QString meetingId = newMeeting();
        const QString url
            = u"https://127.0.0.1:%1"_s.arg(emulator->port()) + upload::uploadPathFor(meetingId);
        QElapsedTimer t;
        t.start();
        // The same part head: name "file", the file name, the same type; no 100-continue round trip.
        const std::optional<QByteArray> status = bench::runCurl(curlPin,
            { u"-o"_s, u"/dev/null"_s, u"-w"_s, u"%{http_code}"_s, u"-H"_s, u"Expect:"_s, u"-H"_s,
                u"Accept: application/json"_s, u"-H"_s, u"Authorization: Bearer "_s + token, u"-F"_s,
                u"file=@"_s + filePath + u";type="_s + upload::uploadMimeFor(filePath), url },
            1800000);
        // curl exits with 0 even when the server answers with an error, so the status has to be
        // checked as well. The body goes to /dev/null and -w prints the code, which leaves just a
        // text such as 201 in the output.
        if (!status || !status->startsWith('2')) {
            if (status)
                std::fprintf(stderr, "curl upload answered HTTP %s\n", status->constData());
            state.SkipWithError("curl failed");
            return;
        }
        secondsPerIteration.record(state, "curl_upload", double(t.nsecsElapsed()) / 1e9);
        // Checked after the time was recorded, so the query does not count against curl.
        if (!storedIntact()) {
            state.SkipWithError("curl's stored file differs");
            return;
        }
        forget(meetingId);
    }
    state.SetBytesProcessed(fileSize * state.iterations());
}

// Qt's own TLS socket writing the same body as fast as it accepts it, no HTTP client around it:
// the floor for anything on QSslSocket.
void BM_QtSocketUpload(benchmark::State& state)
{
    for (auto _ : state) {
        const QString meetingId = newMeeting();
        const QString boundary = upload::uploadBoundary(1);
        // Head and tail are built before the timer starts, since the Content-Length needs the size
        // of both.
        const QByteArray head = upload::uploadPartHead(boundary, u"Aufnahme_gross.m4a"_s, u"audio/mp4"_s);
        const QByteArray tail = upload::uploadPartTail(boundary);
        QFile source(filePath);
        if (!source.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot read the file");
            return;
        }
        QElapsedTimer t;
        t.start();
        QSslSocket socket;
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        QEventLoop loop;
        bool tailWritten = false;
        QByteArray answer;
        // Tops up the socket until about 1 MiB waits, counting both plain bytes and encrypted ones
        // not yet sent. With 1000 KiB waiting one more piece of 256 KiB is added, then it stops at
        // 1256 KiB. Without the limit the whole file would be queued in memory.
        const auto feed = [&] {
            while (socket.isEncrypted() && !tailWritten
                && socket.bytesToWrite() + socket.encryptedBytesToWrite() < 1024 * 1024) {
                const QByteArray piece = source.read(256 * 1024);
                // An empty read is the end of the file: the closing boundary goes out once, and
                // the flag stops any later call from writing more.
                if (piece.isEmpty()) {
                    socket.write(tail);
                    tailWritten = true;
                } else {
                    socket.write(piece);
                }
            }
        };
        // The request head and the part head go out before the first piece of the file. The length
        // covers head, file and tail; a wrong sum would leave the server waiting for bytes or cut
        // the body short.
        QObject::connect(&socket, &QSslSocket::encrypted, &socket, [&] {
            socket.write("POST " + upload::uploadPathFor(meetingId).toUtf8()
                + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAuthorization: Bearer " + token.toUtf8()
                + "\r\nContent-Type: multipart/form-data; boundary=" + boundary.toUtf8()
                + "\r\nContent-Length: " + QByteArray::number(fileSize + head.size() + tail.size())
                + "\r\n\r\n" + head);
            feed();
        });
        // Every time encrypted bytes leave, there may be room for more. The signal can also come
        // during the handshake, where the isEncrypted check in feed holds the file back.
        QObject::connect(&socket, &QSslSocket::encryptedBytesWritten, &socket, feed);
        QObject::connect(&socket, &QSslSocket::readyRead, &socket, [&] { answer += socket.readAll(); });
        // The request asks for the connection to be closed, so the loop ends after the server has
        // answered and not when the last byte was written.
        QObject::connect(&socket, &QSslSocket::disconnected, &loop, &QEventLoop::quit);
        socket.connectToHostEncrypted(u"127.0.0.1"_s, quint16(emulator->port()));
        loop.exec();
        secondsPerIteration.record(state, "qt_socket_upload", double(t.nsecsElapsed()) / 1e9);
        // Accepts any 2xx status. On failure the start of the answer and the socket's error text
        // are printed, as either may hold the reason.
        if (!answer.startsWith("HTTP/1.1 2") || !storedIntact()) {
            std::fprintf(stderr, "raw upload answer: %s (%s)\n", answer.left(300).constData(),
                qPrintable(socket.errorString()));
            state.SkipWithError("raw upload not stored");
            return;
        }
        forget(meetingId);
    }
    state.SetBytesProcessed(fileSize * state.iterations());
}

// Random bytes, written and hashed a megabyte at a time.
bool makeFile(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Need not be cleared, since it is filled before each write.
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same bytes in every run of the same size, so runs can be compared.
    QRandomGenerator generator(20261215);
    for (qint64 left = bytes; left > 0;) {
        // The last piece may be shorter: 2500000 bytes are two blocks of 1048576 and one of
        // 402848. The whole block is refilled each time, but only these n bytes are written and
        // hashed.
        const qsizetype n = qsizetype(std::min<qint64>(block.size(), left));
        generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        if (file.write(block.constData(), n) != n)
            return false;
        hash.addData(QByteArrayView(block.constData(), n));
        left -= n;
    }
    // Set only after every write succeeded, and in hex, the form it is compared in with the
    // emulator's answer.
    fileSha = QString::fromLatin1(hash.result().toHex());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("MEBRIX_EMULATOR"))
        qputenv("MEBRIX_EMULATOR", MEBRIX_DEFAULT_EMULATOR);
    bool ok = false;
    const qint64 mb = qEnvironmentVariableIntValue("MEBRIX_BENCH_UPLOAD_MB", &ok);
    // A megabyte is 1000 * 1000 bytes here, so the default is 500000000.
    fileSize = (ok && mb > 0 ? mb : 500) * 1000 * 1000;

    // Removes the file when main returns, also on the early exits below.
    QTemporaryDir folder;
    filePath = folder.filePath(u"Aufnahme_gross.m4a"_s);
    if (!folder.isValid() || !makeFile(filePath, fileSize)) {
        std::fprintf(stderr, "cannot write the test file\n");
        return 1;
    }
    Emulator theEmulator;
    if (!theEmulator.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(theEmulator.error()));
        return 1;
    }
    // The helpers and benchmarks reach the emulator through this pointer, so it is set before they
    // are registered and run.
    emulator = &theEmulator;
    // Meetings stay put (no processing), so they can be deleted with their stored file.
    theEmulator.control("POST", u"/processing"_s, QJsonObject { { u"auto"_s, false } });
    token = theEmulator.tokenFor(u"anna.schmidt"_s);
    curlPin = bench::spkiPin(quint16(theEmulator.port()));
    if (curlPin.isEmpty()) {
        std::fprintf(stderr, "could not read the emulator's public key\n");
        return 1;
    }

    // Two iterations per case mean six uploads in a full run, 3 GB at the default size; each
    // stored copy is deleted before the next upload.
    benchmark::RegisterBenchmark("PinnedUpload", BM_PinnedUpload)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark("QtSocketUpload", BM_QtSocketUpload)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark("CurlUpload", BM_CurlUpload)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The summary needs both times. If a filter left one of the two cases out, neither the
    // comparison nor the memory line is printed.
    if (secondsPerIteration.has("pinned_upload") && secondsPerIteration.has("curl_upload")) {
        const double ours = secondsPerIteration["pinned_upload"];
        const double theirs = secondsPerIteration["curl_upload"];
        // Throughput comes from the mean time: 500 MB in 2.5 s is 200 MB/s. A time ratio above 1
        // means the pinned client took longer than curl.
        std::printf("file %.0f MB   pinned %.2f s (%.0f MB/s)   curl %.2f s (%.0f MB/s)   time ratio %.2f\n",
            double(fileSize) / 1e6, ours, double(fileSize) / 1e6 / ours, theirs,
            double(fileSize) / 1e6 / theirs, ours / theirs);
        if (secondsPerIteration.has("qt_socket_upload"))
            std::printf("qt socket alone %.2f s (%.0f MB/s)   pinned / qt socket %.2f\n",
                secondsPerIteration["qt_socket_upload"],
                double(fileSize) / 1e6 / secondsPerIteration["qt_socket_upload"],
                ours / secondsPerIteration["qt_socket_upload"]);
        std::printf("resident memory: %.1f MB before, %.1f MB at most while streaming (+%.1f MB)\n",
            rssBeforeMb, rssPeakMb, rssPeakMb - rssBeforeMb);
    }
    theEmulator.stop();
    return 0;
}
