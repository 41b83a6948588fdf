// The transfer over real TLS to the appliance emulator: what arrives (byte for byte, with the
// announced length), progress, the answers and what they mean, the pin, a file that goes away
// and a cancelled upload.
#include "meetings/sessions_client.h"
#include "recording/recording_exception.h"
#include "recording/session_client.h"
#include "support/coro_test.h"
#include "support/emulator.h"
#include "transport/pinned_http_client.h"
#include "upload/audio_upload.h"
#include "upload/upload_failure.h"
#include "upload/upload_rules.h"
#include "upload_test_files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix;
using namespace mebrix::upload;

// Lets UploadFailure be a column type of the data-driven tests below.
Q_DECLARE_METATYPE(mebrix::upload::UploadFailure)

class TestAudioUpload : public QObject {
    Q_OBJECT

    testing::Emulator m_emulator;
    QTemporaryDir m_folder;
    // Filled in by initTestCase(). A connection made before that would carry an empty token.
    QString m_token;

    // Builds the connection anew for each call from the emulator's current port, name and
    // fingerprint. An empty argument means the emulator's own fingerprint; any other value is used
    // as the pin instead.
    transport::PinnedConnection connection(const QString& fingerprint = {})
    {
        return { u"127.0.0.1"_s, m_emulator.port(), m_emulator.name(),
            fingerprint.isEmpty() ? m_emulator.fingerprint() : fingerprint, m_token };
    }

    // Goes through the real recording client. Tests take a new meeting each, because a meeting
    // that already has audio refuses a second upload.
    QString newMeeting()
    {
        return testing::run(recording::createSession(connection(), std::nullopt, u"Upload"_s));
    }

    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_folder.filePath(name);
        // qFatal ends the whole run: without its file a test would report a misleading upload
        // failure.
        if (!testing::writeBytes(path, bytes))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Asks the emulator afresh on each call, so it can stand inside a QTRY macro and be polled
    // until the emulator has noticed something. Set UPLOAD_DEBUG to print each answer.
    QJsonArray attempts()
    {
        const QJsonArray seen = m_emulator.control("GET", u"/upload"_s).body[u"attempts"_s].toArray();
        if (qEnvironmentVariableIsSet("UPLOAD_DEBUG"))
            qWarning() << seen;
        return seen;
    }

    void behave(const QJsonObject& behaviour)
    {
        // A mismatch returns from this helper, not from the calling test, which is marked as
        // failed but goes on.
        QCOMPARE(m_emulator.control("POST", u"/upload/behaviour"_s, behaviour).status, 200);
    }

    // Fails the test unless the upload throws an UploadException; gives it.
    std::optional<UploadException> uploadFailure(const QString& path, const QString& meetingId,
        UploadProgressCallback progress = {}, AudioUploadOptions options = {})
    {
        // Takes the description of any other outcome, so that a test expecting an UploadException
        // can say what it got instead.
        QString other;
        auto failure = testing::failureOf<UploadException>(
            uploadAudioFile(connection(), path, std::move(progress), meetingId, options), &other);
        if (!failure)
            qWarning("no UploadException: %s", qPrintable(other));
        return failure;
    }

    QList<meetings::MeetingArtifact> artifactsOf(const QString& meetingId)
    {
        const meetings::SessionsClient client(connection());
        return testing::run(client.artifacts(meetingId));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The emulator must run before it can issue the token. A failure in this function keeps
        // the tests from running at all.
        QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error()));
        QVERIFY(m_folder.isValid());
        m_token = m_emulator.tokenFor(u"anna.schmidt"_s);
    }

    void init()
    {
        // Later checks read attempts().first() or expect an empty list, so uploads and prepared
        // answers of the previous test must be gone.
        m_emulator.control("POST", u"/upload/reset"_s);
        // Undoes the certificate change of certificateChangeSendsNoFileByte(), after which the
        // pinned connections of the other tests would fail.
        m_emulator.restoreCertificate();
    }

    void storedFileIsByteIdenticalAndBecomesTheTranscript()
    {
        // The argument sets the number of tones, and the emulator turns each tone into one
        // sentence, so 40 is also the expected length of the transcript.
        const QByteArray bytes = testing::speechLikeWav(40);
        const QString path = file(u"Besprechung_2024_05.wav"_s, bytes);
        const QString meetingId = newMeeting();
        m_emulator.requests(0, true);

        QList<UploadProgress> reports;
        AudioUploadOptions options;
        options.chunkSize = 64 * 1024;
        testing::run(uploadAudioFile(
            connection(), path, [&reports](const UploadProgress& p) { reports.append(p); }, meetingId,
            options));

        // Progress: once per chunk, before it is written, growing to the file's length.
        QCOMPARE(reports.size(), (bytes.size() + options.chunkSize - 1) / options.chunkSize);
        for (qsizetype i = 0; i < reports.size(); ++i) {
            QCOMPARE(reports[i].total, qint64(bytes.size()));
            // The first report must already be above 0, as it includes the chunk about to be
            // written. That is also why the last one equals the file's length.
            QVERIFY(reports[i].sent > (i ? reports[i - 1].sent : 0));
        }
        QCOMPARE(reports.last().sent, qint64(bytes.size()));

        const QJsonArray seen = attempts();
        // One attempt in all: the client must not send the file twice.
        QCOMPARE(seen.size(), 1);
        const QJsonObject attempt = seen.first().toObject();
        // 202 says the upload was accepted, not processed, so the transcript is polled for further
        // down.
        QCOMPARE(attempt[u"status"_s].toInt(), 202);
        QVERIFY(attempt[u"complete"_s].toBool());
        QCOMPARE(attempt[u"sha256"_s].toString(), testing::sha256Hex(bytes));
        QCOMPARE(attempt[u"file_name"_s].toString(), u"Besprechung_2024_05.wav"_s);
        QCOMPARE(attempt[u"part_content_type"_s].toString(), u"audio/wav"_s);

        // The head: the announced length is exactly head + file + tail.
        const QJsonArray requests = m_emulator.requests(1);
        QJsonObject upload;
        // Other requests may be in the list as well, so the upload is picked by the end of its
        // path.
        for (const QJsonValue& r : requests) {
            if (r[u"path"_s].toString().endsWith(u"/upload"_s))
                upload = r.toObject();
        }
        const QJsonObject headers = upload[u"headers"_s].toObject();
        QCOMPARE(upload[u"method"_s].toString(), u"POST"_s);
        QCOMPARE(upload[u"path"_s].toString(), uploadPathFor(meetingId));
        QCOMPARE(headers[u"accept"_s].toString(), u"application/json"_s);
        QVERIFY(headers.contains(u"authorization"_s));
        const QString type = headers[u"content-type"_s].toString();
        QVERIFY2(type.startsWith(u"multipart/form-data; boundary=----mebrix"_s), qPrintable(type));
        // Takes everything after the first equals sign, which is the boundary, as the type has no
        // other parameter.
        const QString boundary = type.section(u'=', 1);
        // Builds head and tail with the client's own functions and the boundary it really used,
        // then adds the file. A wrong announced length would leave the server waiting for more or
        // cut the body short.
        const qint64 expected = uploadPartHead(boundary, u"Besprechung_2024_05.wav"_s, u"audio/wav"_s).size()
            + bytes.size() + uploadPartTail(boundary).size();
        QCOMPARE(headers[u"content-length"_s].toString().toLongLong(), expected);
        QCOMPARE(attempt[u"bytes_received"_s].toInteger(), expected);

        // The appliance processes it like a recording: one sentence per tone, in order.
        QList<meetings::MeetingArtifact> artifacts;
        // Each poll fetches the list again and then looks for the transcript. The outer
        // parentheses keep the comma from splitting the macro's arguments, and the last list
        // fetched stays in artifacts for the lines below.
        QTRY_VERIFY_WITH_TIMEOUT((artifacts = artifactsOf(meetingId),
                                     meetings::latestOfType(artifacts, u"transcript"_s).has_value()),
            20000);
        const meetings::SessionsClient client(connection());
        const auto transcript = testing::run(
            client.transcript(meetingId, meetings::latestOfType(artifacts, u"transcript"_s)->id));
        QCOMPARE(transcript.size(), 40);
        QCOMPARE(transcript.first().text, u"Satz 1."_s);
        // Index 7 is the eighth sentence, expected about 7.1 s into the file, so the order and the
        // timing are both checked.
        QVERIFY(qAbs(*transcript.at(7).offsetSeconds - 7.1) < 0.05);
    }

    void answers_data()
    {
        QTest::addColumn<QJsonObject>("respond");
        QTest::addColumn<UploadFailure>("failure");
        QTest::addColumn<QString>("detail");
        // Leaves out a key when its argument is null. An empty but non-null text still sets the
        // body, so the last row, with a literal empty string, asks for an empty answer, while the
        // 409 row names no body at all.
        const auto answer = [](int status, const QJsonValue& json = {}, const QString& text = {}) {
            QJsonObject respond { { u"status"_s, status } };
            if (!json.isNull())
                respond[u"json"_s] = json;
            if (!text.isNull())
                respond[u"body"_s] = text;
            return respond;
        };
        // The detail is the body's raw text, not the value of its JSON field, so the expected
        // string contains the braces and the space after the colon.
        QTest::newRow("404: device without uploads")
            << answer(404, QJsonObject { { u"detail"_s, u"Not Found"_s } })
            << UploadFailure::unsupportedDevice << u"{\"detail\": \"Not Found\"}"_s;
        QTest::newRow("409") << answer(409) << UploadFailure::alreadyHasAudio << QString();
        // White space around the body is trimmed: the two spaces in front and the space and line
        // break at the end are gone from the expected detail.
        QTest::newRow("413") << answer(413, {}, u"  zu gross \n"_s) << UploadFailure::tooLarge
                             << u"zu gross"_s;
        QTest::newRow("415") << answer(415) << UploadFailure::unsupportedFormat << QString();
        // Here the code inside the body, together with the status, leads to the same failure as a
        // 415.
        QTest::newRow("400 unsupported_audio") << answer(
            400, QJsonObject { { u"detail"_s, QJsonObject { { u"code"_s, u"unsupported_audio"_s } } } })
                                               << UploadFailure::unsupportedFormat
                                               << u"{\"detail\": {\"code\": \"unsupported_audio\"}}"_s;
        // 400 characters go in and the first 300 come out, which keeps a long error page out of
        // the message.
        QTest::newRow("500 with a long body: detail cut to 300")
            << answer(500, {}, QString(400, u'x')) << UploadFailure::other << QString(300, u'x');
        // The empty detail column means "not compared" in answers(), which checks this row
        // separately for a detail that is absent.
        QTest::newRow("500 empty body: no detail")
            << answer(500, {}, u""_s) << UploadFailure::other << QString();
    }
    void answers()
    {
        QFETCH(QJsonObject, respond);
        QFETCH(UploadFailure, failure);
        QFETCH(QString, detail);
        behave({ { u"respond"_s, respond }, { u"count"_s, 1 } });
        // 409 without a body: the emulator's own default body names the code; detail checked only when given.
        const auto failed = uploadFailure(file(u"a.wav"_s, testing::speechLikeWav(1)), newMeeting());
        QVERIFY(failed);
        QCOMPARE(failed->failure(), failure);
        // An empty column skips the comparison, and value_or turns an absent detail into visible
        // text if it fails.
        if (!detail.isNull() && !detail.isEmpty())
            QCOMPARE(failed->detail().value_or(u"<none>"_s), detail);
        // True for the row with an empty body alone: a missing key gives a null value, which does
        // not equal the empty string.
        if (respond[u"body"_s] == u""_s)
            QCOMPARE(failed->detail(), std::nullopt);
        QVERIFY(attempts().first()[u"complete"_s].toBool()); // the answer came after the whole body
    }

    void secondUploadToTheSameMeetingIsAConflict()
    {
        const QString meetingId = newMeeting();
        const QString path = file(u"twice.wav"_s, testing::speechLikeWav(2));
        // No answer is prepared here, so the emulator applies its own rules: it takes the first
        // upload and refuses the second.
        testing::run(uploadAudioFile(connection(), path, {}, meetingId));
        const auto failed = uploadFailure(path, meetingId);
        QVERIFY(failed);
        QCOMPARE(failed->failure(), UploadFailure::alreadyHasAudio);
        QVERIFY(failed->detail().value_or(QString()).contains(u"session_has_audio"_s));
    }

    void certificateChangeSendsNoFileByte()
    {
        // Must come before the new certificate, since creating the meeting needs a pinned
        // connection that still matches.
        const QString meetingId = newMeeting();
        const QString path = file(u"secret.wav"_s, testing::speechLikeWav(3));
        m_emulator.newCertificate();
        // Forgets the connection that newMeeting() made, so the loop below sees those of the
        // upload alone.
        m_emulator.connections(0, true);
        QString other;
        // A pin mismatch arrives as the recording exception and not as an UploadException, so
        // uploadFailure() cannot be used here.
        const auto failure = testing::failureOf<recording::RecordingPinMismatchException>(
            uploadAudioFile(connection(), path, {}, meetingId), &other);
        QVERIFY2(failure, qPrintable(other));
        QVERIFY(attempts().isEmpty());
        const QJsonArray connections = m_emulator.connections(1);
        QVERIFY(!connections.isEmpty());
        for (const QJsonValue& c : connections) {
            // Zero bytes means that not even the request head with the token was sent, let alone
            // the file.
            QCOMPARE(c[u"bytes_received"_s].toInt(), 0);
            QCOMPARE(c[u"requests"_s].toInt(), 0);
        }
    }

    void fileThatGoesAwayMidUpload_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::newRow("removed") << true;
        QTest::newRow("truncated") << false;
    }
    void fileThatGoesAwayMidUpload()
    {
        QFETCH(bool, removed);
        const QString meetingId = newMeeting();
        // Must be well over 2 MiB, or the callback below would not reach its threshold and the
        // upload would succeed.
        const QString path = file(u"vanishing.wav"_s, testing::speechLikeWav(120));
        // Counts only the reports past the threshold, so the file is removed or truncated once.
        // With chunks of 64 KiB that happens on report 32.
        int reports = 0;
        AudioUploadOptions options;
        options.chunkSize = 64 * 1024;
        const auto failed = uploadFailure(
            path, meetingId,
            [&](const UploadProgress& progress) {
                // Far enough that the appliance has seen the request and part of the file.
                if (progress.sent >= 2 * 1024 * 1024 && ++reports == 1) {
                    // On Unix an open file can still be read after its name is removed, so the
                    // upload has to notice the loss by something other than a failed read.
                    // Truncating keeps the name but leaves nothing to read at the current
                    // position.
                    if (removed)
                        QFile::remove(path);
                    else
                        QFile(path).resize(0);
                }
            },
            options);
        QVERIFY(failed);
        QCOMPARE(failed->failure(), UploadFailure::unreadable);
        // The appliance saw a body that broke off, stored nothing, and the meeting has no audio.
        QTRY_COMPARE(attempts().first()[u"error"_s].toString(), u"cut"_s);
        // By now the poll above has seen the cut, so the attempt is final and a single look is
        // enough.
        QVERIFY(!attempts().first()[u"complete"_s].toBool());
        QVERIFY(!meetings::latestOfType(artifactsOf(meetingId), u"audio"_s));
    }

    void badFilesNeverReachTheAppliance_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // null: nothing is written
        QTest::addColumn<UploadFailure>("failure");
        // An empty but non-null array writes a file of 0 bytes, while the null arrays below write
        // nothing. Keep the two forms apart when adding rows.
        QTest::newRow("empty") << u"empty.wav"_s << QByteArray("") << UploadFailure::empty;
        QTest::newRow("missing") << u"missing.wav"_s << QByteArray() << UploadFailure::unreadable;
        QTest::newRow("a folder") << u"folder.wav"_s << QByteArray() << UploadFailure::unreadable;
        // Refused for its name: fileNameIsMadeSafeInThePartHead() uploads 5000 equal bytes as .m4a
        // without trouble, so the client does not check the content.
        QTest::newRow("not audio") << u"notes.txt"_s << QByteArray("hello")
                                   << UploadFailure::unsupportedFormat;
    }
    void badFilesNeverReachTheAppliance()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(UploadFailure, failure);
        QString path = m_folder.filePath(name);
        if (!bytes.isNull())
            path = file(name, bytes);
        if (name == u"folder.wav"_s)
            QVERIFY(QDir(m_folder.path()).mkpath(name));
        const QString meetingId = newMeeting();
        // newMeeting() has itself connected to the emulator. Without emptying the list here, the
        // last check of this test would fail.
        m_emulator.connections(0, true);
        const auto failed = uploadFailure(path, meetingId);
        QVERIFY(failed);
        QCOMPARE(failed->failure(), failure);
        QVERIFY(attempts().isEmpty());
        // Stronger than having no attempts: the file is judged before a connection is even opened.
        QVERIFY(m_emulator.connections().isEmpty());
    }

    void fileNameIsMadeSafeInThePartHead()
    {
        // Double quotes would end the quoted file name in the part head early, so they become
        // apostrophes, while the umlaut passes unchanged. A file system that allows quotes in
        // names is needed to create this file.
        const QString path = file(u"Q\"3\" Übergabe_2024.m4a"_s, QByteArray(5000, 'm'));
        testing::run(uploadAudioFile(connection(), path, {}, newMeeting()));
        const QJsonObject attempt = attempts().first().toObject();
        QCOMPARE(attempt[u"file_name"_s].toString(), u"Q'3' Übergabe_2024.m4a"_s);
        QCOMPARE(attempt[u"part_content_type"_s].toString(), u"audio/mp4"_s);
        QCOMPARE(attempt[u"size"_s].toInt(), 5000);
    }

    // The emulator's reading is what makes the byte-exact checks above mean something: a body
    // that is off by a byte or carries anything but the one part is refused.
    void emulatorReadsTheBodyStrictly_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // The body's delimiter lines put two more dashes before the boundary, so four dashes here
        // become six in head and tail.
        const QByteArray type = "multipart/form-data; boundary=----mebrixabc";
        const QByteArray head = "------mebrixabc\r\nContent-Disposition: form-data; name=\"file\"; "
                                "filename=\"a.wav\"\r\nContent-Type: audio/wav\r\n\r\n";
        const QByteArray wav = testing::speechLikeWav(1);
        const QByteArray tail = "\r\n------mebrixabc--\r\n";
        // The control row: it shows that the 400 in each other row comes from its one change and
        // not from the hand-built body itself.
        QTest::newRow("as the client sends it") << type << head + wav + tail << 202;
        QTest::newRow("no boundary in the type")
            << QByteArray("multipart/form-data") << head + wav + tail << 400;
        // replace() changes the array in place, so each row alters its own copy and leaves head as
        // it is for the next.
        QTest::newRow("another opening boundary")
            << type << QByteArray(head).replace("------mebrixabc", "------other") + wav + tail << 400;
        QTest::newRow("an extra header")
            << type << QByteArray(head).replace("Content-Type:", "X-Extra: 1\r\nContent-Type:") + wav + tail
            << 400;
        QTest::newRow("field not named file")
            << type << QByteArray(head).replace("name=\"file\"", "name=\"audio\"") + wav + tail << 400;
        QTest::newRow("file name without quotes")
            << type << QByteArray(head).replace("filename=\"a.wav\"", "filename=a.wav") + wav + tail << 400;
        QTest::newRow("closing boundary differs")
            << type << head + wav + QByteArray(tail).replace("mebrixabc", "mebrixabd") << 400;
        // Drops the last two bytes, the line break after the closing boundary, and nothing else.
        QTest::newRow("closing line break missing") << type << head + wav + tail.chopped(2) << 400;
        QTest::newRow("a second part")
            << type << head + wav + "\r\n" + head + wav + tail << 400; // the file would not be a WAV
    }
    void emulatorReadsTheBodyStrictly()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const QString meetingId = newMeeting();
        // Sends the bytes as given through the pinned client, as uploadAudioFile() builds its own
        // body and could not produce the faulty ones. The coroutine reads its captures through
        // this lambda object, which must outlive it; run() finishes the task before the function
        // ends.
        auto exchange = [&]() -> QCoro::Task<int> {
            auto client = transport::createPinnedHttpClient(u"127.0.0.1"_s, m_emulator.fingerprint(),
                m_emulator.port(), m_emulator.name(), std::chrono::seconds(10));
            co_await client->connect();
            transport::HttpRequestHead head = client->newRequest("POST", uploadPathFor(meetingId));
            head.setHeader("Authorization", u"Bearer "_s + m_token);
            head.setHeader("Content-Type", QByteArrayView(contentType));
            client->send(head, body);
            const auto answer = co_await client->response(QDeadlineTimer(10000));
            // Reads the answer's body to its end before the client goes away. This wait has its
            // own limit of 10 s.
            co_await client->readAll(QDeadlineTimer(10000));
            co_return answer.status;
        };
        QCOMPARE(testing::run(exchange()), status);
        const bool stored = status == 202;
        // A refused body is still listed as an attempt, so first() is valid for every row.
        QCOMPARE(attempts().first()[u"complete"_s].toBool(), stored);
    }

    void cancelClosesTheTransfer()
    {
        const QString meetingId = newMeeting();
        // Like the vanishing file, this must be longer than the 2 MiB at which the cancel comes.
        const QByteArray bytes = testing::speechLikeWav(200);
        const QString path = file(u"long.wav"_s, bytes);
        AudioUploadOptions options;
        options.chunkSize = 64 * 1024;
        // Shared on purpose: uploadFailure() takes the options by value, and its copy points to
        // the same cancel object that the callback uses.
        options.cancel = std::make_shared<UploadCancel>();
        int reports = 0;
        const auto failed = uploadFailure(
            path, meetingId,
            [&](const UploadProgress& progress) {
                ++reports;
                if (progress.sent >= 2 * 1024 * 1024 && !options.cancel->isCancelled())
                    options.cancel->cancel();
            },
            options);
        QVERIFY(failed);
        // Cancelling has no failure value of its own and is reported as other.
        QCOMPARE(failed->failure(), UploadFailure::other);
        // 2097152 / 65536 = 32, and report 32 is the one that cancels. The chunk size has to
        // divide 2 MiB evenly for this count to hold.
        QCOMPARE(reports, 2 * 1024 * 1024 / options.chunkSize); // none after the cancel
        // The emulator learns of the closed connection a little after the client has given up, so
        // this polls.
        QTRY_COMPARE(attempts().first()[u"error"_s].toString(), u"cut"_s);
        QVERIFY(attempts().first()[u"bytes_received"_s].toInteger() < bytes.size());
    }
};

// Creates a QCoreApplication, which is enough for the network and the event loop, so the test
// needs no display.
QTEST_GUILESS_MAIN(TestAudioUpload)
#include "test_audio_upload.moc"
