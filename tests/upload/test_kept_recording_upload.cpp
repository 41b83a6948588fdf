// The one-click upload of a recording kept on this computer, against the emulator over real TLS:
// a live recording whose socket the appliance dropped mid-way ends with its whole audio on the
// appliance and no local copy once the appliance's audio is confirmed to cover it; a meeting that
// still waits for its audio gets the file itself (and the copy stays until it is confirmed);
// a failed upload keeps the local copy; a copy of another account or appliance, or one that another
// process is writing, never goes up. The live recording runs on a scripted capture (the microphone
// has its own tests).
#include "controls/app_button.h"
#include "controls/modal_sheet.h"
#include "controls/notice_dialog.h"
#include "l10n/active_language.h"
#include "recording/kept_recording_child.h"
#include "recording/kept_recordings.h"
#include "recording/recording_session.h"
#include "recording/scripted_mic_capture.h"
#include "recording/session_client.h"
#include "recording/wav_spool.h"
#include "support/coro_test.h"
#include "support/emulator.h"
#include "upload/kept_recording_upload.h"
#include "upload_test_files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace mebrix;
using namespace mebrix::upload;
using recording::KeptOwner;
using recording::KeptRecording;
using recording::KeptRecordings;

namespace {

// 20 ms of a 440 Hz tone or of near silence.
QByteArray chunk(int index, bool loud)
{
    QByteArray out(640, Qt::Uninitialized);
    for (int i = 0; i < 320; ++i) {
        const double t = (index * 320 + i) / 16000.0;
        const double value = loud ? 0.4 * std::sin(2 * M_PI * 440 * t) : 0.001 * std::sin(2 * M_PI * 50 * t);
        qToLittleEndian<qint16>(qint16(std::lround(value * 32767)), out.data() + 2 * i);
    }
    return out;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestKeptRecordingUpload : public QObject {
    Q_OBJECT

    testing::Emulator m_emulator;
    std::unique_ptr<QTemporaryDir> m_kept;
    std::unique_ptr<QWidget> m_window;

    transport::PinnedConnection connection()
    {
        return { u"127.0.0.1"_s, m_emulator.port(), m_emulator.name(), m_emulator.fingerprint(),
            m_emulator.tokenFor(u"anna.schmidt"_s) };
    }
    KeptOwner anna() { return KeptOwner::of(connection(), u"anna.schmidt"_s); }
    // The signed-in account's copies.
    KeptRecordings kept() { return KeptRecordings(m_kept->path(), anna()); }
    QJsonArray attempts() { return m_emulator.control("GET", u"/upload"_s).body[u"attempts"_s].toArray(); }

    UploadOutcome runToEnd(QCoro::Task<UploadOutcome>&& task)
    {
        bool done = false;
        UploadOutcome outcome;
        task.then([&](UploadOutcome o) {
            outcome = std::move(o);
            done = true;
        });
        // Failures end in a notice; close it the way a user would.
        if (!QTest::qWaitFor(
                [&] {
                    if (auto* notice = qobject_cast<controls::NoticeDialog*>(
                            controls::ModalSheet::topSheet(m_window.get())))
                        notice->button()->click();
                    return done;
                },
                30000))
            qFatal("upload did not end");
        return outcome;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error())); }

    void init()
    {
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
        m_emulator.reset();
        m_emulator.control("POST", u"/recording/reset"_s, QJsonObject {});
        m_kept = std::make_unique<QTemporaryDir>();
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup() { m_window.reset(); }

    void recordingCutByADroppedSocketEndsWhole()
    {
        m_emulator.control("POST", u"/recording/behaviour"_s, QJsonObject { { u"drop_after_frames"_s, 20 } });
        auto own = std::make_unique<testing::ScriptedMicCapture>();
        testing::ScriptedMicCapture* capture = own.get();
        auto deps = recording::RecordingSession::Dependencies::defaults();
        deps.ownTicker = false;
        deps.keptFolder = m_kept->path();
        deps.keptUser = u"anna.schmidt"_s;
        recording::RecordingSession session(connection(), std::move(own), deps);
        const auto started = testing::run(session.start(u"de"_s, u"Funkloch"_s));
        QVERIFY(started.meetingId);
        const QString meetingId = *started.meetingId;
        QSignalSpy broke(&session, &recording::RecordingSession::streamBroke);
        QByteArray captured;
        for (int i = 0; i < 400; ++i) {
            captured += chunk(i, (i / 25) % 2);
            capture->push(chunk(i, (i / 25) % 2));
            if (i == 19)
                QTRY_COMPARE_WITH_TIMEOUT(broke.size(), 1, 10000);
        }
        testing::run(session.stop());
        const std::optional<KeptRecording> local = kept().forMeeting(meetingId);
        QVERIFY(local && local->streamBroken && local->needsUpload());
        const QByteArray wav = fileBytes(local->path);
        QCOMPARE(recording::WavSpool::readPcm(local->path).value_or(QByteArray()), captured);
        // The appliance holds only the first 20 frames of it.
        QVERIFY(
            m_emulator.control("GET", u"/recording/sessions/"_s + meetingId).body[u"frames"_s].toInt() <= 20);

        const UploadOutcome outcome
            = runToEnd(uploadKeptRecording(connection(), m_window.get(), *local, kept()));
        QVERIFY(outcome.succeeded());
        // Its meeting has part of the audio already: the whole recording became a meeting of its own.
        QVERIFY(*outcome.meetingId != meetingId);
        const QJsonObject stored = attempts().last().toObject();
        QCOMPARE(stored[u"status"_s].toInt(), 202);
        QCOMPARE(stored[u"session_id"_s].toString(), *outcome.meetingId);
        QCOMPARE(stored[u"sha256"_s].toString(), testing::sha256Hex(wav));
        const auto meeting = m_emulator.control("GET", u"/content/meetings/"_s + *outcome.meetingId).body;
        QCOMPARE(meeting[u"title"_s].toString(), recording::defaultSessionTitle(local->startedAt));
        // Accepted, not yet proven: no longer offered, but kept until the new meeting's audio covers
        // the whole copy; the sweep after its processing confirms that and deletes it.
        const KeptRecordings store = kept();
        QVERIFY(store.pendingUpload().isEmpty());
        if (QFile::exists(local->path)) {
            QCOMPARE(store.forMeeting(meetingId)->uploadedTo, outcome.meetingId);
            QTRY_COMPARE_WITH_TIMEOUT(m_emulator.control("GET", u"/content/meetings/"_s + *outcome.meetingId)
                                          .body[u"status"_s]
                                          .toString(),
                u"completed"_s, 30000);
            QCOMPARE(testing::run(store.sweep(connection())), 1);
        }
        QVERIFY(!QFile::exists(local->path));
        QVERIFY(store.list().isEmpty());
    }

    void meetingWithoutAudioGetsTheFileItself()
    {
        // Meetings stay as created (no scripted audio arrives on its own).
        m_emulator.control("POST", u"/processing"_s, QJsonObject { { u"auto"_s, false } });
        const QString meetingId
            = testing::run(recording::createSession(connection(), std::nullopt, u"Leer"_s));
        const KeptRecordings store = kept();
        const QDateTime startedAt(QDate(2026, 3, 5), QTime(9, 7));
        {
            auto writer = store.begin(meetingId, startedAt);
            QVERIFY(writer);
            for (int i = 0; i < 100; ++i)
                writer->append(chunk(i, i % 2));
            writer->markStreamBroken();
            writer->finish();
        }
        const auto local = store.forMeeting(meetingId);
        QVERIFY(local);
        QCOMPARE(testing::run(keptUploadTargetFor(connection(), meetingId)), KeptUploadTarget::ownMeeting);
        const QByteArray wav = fileBytes(local->path);

        const UploadOutcome outcome
            = runToEnd(uploadKeptRecording(connection(), m_window.get(), *local, store));
        QCOMPARE(outcome.meetingId, std::optional(meetingId));
        QCOMPARE(attempts().size(), 1);
        QCOMPARE(attempts().first()[u"sha256"_s].toString(), testing::sha256Hex(wav));
        QCOMPARE(m_emulator.control("GET", u"/content/meetings/"_s + meetingId).body[u"title"_s].toString(),
            u"Leer"_s);
        // The 2xx alone proves nothing: while the meeting has no audio artifact the copy stays (not
        // offered again), and a sweep keeps it.
        QVERIFY(store.pendingUpload().isEmpty());
        QCOMPARE(store.list().size(), 1);
        QCOMPARE(store.list().first().uploadedTo, std::optional(meetingId));
        QCOMPARE(testing::run(store.sweep(connection())), 0);
        QVERIFY(QFile::exists(local->path));
    }

    void failedUploadKeepsTheLocalCopy()
    {
        m_emulator.control("POST", u"/processing"_s, QJsonObject { { u"auto"_s, false } });
        const QString meetingId
            = testing::run(recording::createSession(connection(), std::nullopt, u"Leer"_s));
        const KeptRecordings store = kept();
        {
            auto writer = store.begin(meetingId, QDateTime::currentDateTime());
            QVERIFY(writer);
            writer->append(chunk(0, true));
            writer->markStreamBroken();
            writer->finish();
        }
        m_emulator.control("POST", u"/upload/behaviour"_s,
            QJsonObject { { u"respond"_s, QJsonObject { { u"status"_s, 500 } } }, { u"count"_s, 1 } });
        const UploadOutcome outcome = runToEnd(
            uploadKeptRecording(connection(), m_window.get(), *store.forMeeting(meetingId), store));
        QCOMPARE(outcome.failure, std::optional(UploadFailure::other));
        QVERIFY(store.forMeeting(meetingId));
        QVERIFY(QFile::exists(store.forMeeting(meetingId)->path));
        // Its own meeting was not deleted by the failure.
        QCOMPARE(m_emulator.control("GET", u"/content/meetings/"_s + meetingId).status, 200);
    }

    void applianceThatCannotTellKeepsTheLocalCopy()
    {
        auto other = connection();
        other.fingerprint = QString(64, u'A'); // another device answers
        // The copy was recorded there: the upload asks it, and cannot tell.
        const KeptRecordings store(m_kept->path(), KeptOwner::of(other, u"anna.schmidt"_s));
        {
            auto writer = store.begin(u"mtg-gone"_s, QDateTime::currentDateTime());
            QVERIFY(writer);
            writer->append(chunk(0, true));
            writer->finish();
        }
        const UploadOutcome outcome
            = runToEnd(uploadKeptRecording(other, m_window.get(), *store.forMeeting(u"mtg-gone"_s), store));
        QCOMPARE(outcome.failure, std::optional(UploadFailure::other));
        QVERIFY(attempts().isEmpty());
        QVERIFY(store.forMeeting(u"mtg-gone"_s));
    }

    // Whatever the caller hands over, only the signed-in account's own copy, recorded on this
    // appliance, goes up; the others' stay as they are.
    void othersCopyIsNotUploaded_data()
    {
        QTest::addColumn<bool>("otherAppliance"); // the copy was recorded on another appliance
        QTest::addColumn<QString>("copyUser");
        QTest::addColumn<bool>("claimedAsOwn"); // the caller's record says it is anna's here
        QTest::newRow("another user's copy") << false << u"bert.mueller"_s << false;
        QTest::newRow("another user's copy, handed over as own") << false << u"bert.mueller"_s << true;
        QTest::newRow("own copy from another appliance") << true << u"anna.schmidt"_s << false;
        QTest::newRow("copy from another appliance, handed over as own") << true << u"anna.schmidt"_s << true;
    }
    void othersCopyIsNotUploaded()
    {
        QFETCH(bool, otherAppliance);
        QFETCH(QString, copyUser);
        QFETCH(bool, claimedAsOwn);
        m_emulator.control("POST", u"/processing"_s, QJsonObject { { u"auto"_s, false } });
        const QString meetingId
            = testing::run(recording::createSession(connection(), std::nullopt, u"Leer"_s));
        const KeptOwner owner { otherAppliance ? QString(64, u'B') : anna().appliance, copyUser };
        const KeptRecordings theirs(m_kept->path(), owner);
        {
            auto writer = theirs.begin(meetingId, QDateTime::currentDateTime());
            QVERIFY(writer);
            writer->append(chunk(0, true));
            writer->markStreamBroken();
            writer->finish();
        }
        KeptRecording handed = *theirs.forMeeting(meetingId);
        if (claimedAsOwn)
            handed.owner = anna();
        const QByteArray wav = fileBytes(handed.path);
        QVERIFY(kept().list().isEmpty());

        const UploadOutcome outcome
            = runToEnd(uploadKeptRecording(connection(), m_window.get(), handed, kept()));
        QCOMPARE(outcome.failure, std::optional(UploadFailure::other));
        QVERIFY(attempts().isEmpty());
        QCOMPARE(fileBytes(handed.path), wav);
        QCOMPARE(theirs.pendingUpload().size(), 1);
    }

    // A copy another process is still writing is not uploaded from here (nor marked or deleted).
    void copyBeingWrittenElsewhereIsNotUploaded()
    {
        QProcess child;
        QVERIFY(
            testing::startKeptRecordingChild(child, m_kept->path(), 50, { anna().appliance, anna().user }));
        const QStringList wavs = QDir(m_kept->path()).entryList({ u"*.wav"_s });
        QCOMPARE(wavs.size(), 1);
        const KeptRecording handed { u"mtg-killed"_s, anna(), m_kept->filePath(wavs.first()) };
        QVERIFY(kept().list().isEmpty());

        const UploadOutcome outcome
            = runToEnd(uploadKeptRecording(connection(), m_window.get(), handed, kept()));
        QCOMPARE(outcome.failure, std::optional(UploadFailure::other));
        QVERIFY(attempts().isEmpty());
        QVERIFY(QFile::exists(handed.path));

        child.kill();
        QVERIFY(child.waitForFinished());
        // Its writer gone, the copy is the account's to upload.
        QCOMPARE(kept().pendingUpload().size(), 1);
    }
};

QTEST_MAIN(TestKeptRecordingUpload)
#include "test_kept_recording_upload.moc"
