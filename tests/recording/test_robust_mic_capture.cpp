// The microphone watchdog on a virtual clock: silence that keeps real time across a stall,
// reopening on the system default no more than every 3 s, the health and its change counter, and
// a stop that wins over a reopen in progress. The inner capture is scripted so that stalls and
// failed reopens happen exactly when the test says; the real microphone is tested separately.
#include "recording/robust_mic_capture.h"
#include "scripted_mic_capture.h"
#include "support/coro_test.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix::recording;
using mebrix::testing::run;
using mebrix::testing::ScriptedMicCapture;

class TestRobustMicCapture : public QObject {
    Q_OBJECT

    qint64 m_now = 0;
    ScriptedMicCapture* m_inner = nullptr;
    std::unique_ptr<RobustMicCapture> m_capture;
    QByteArray m_out;
    int m_outChunks = 0;

    void settle() { QTest::qWait(5); } // lets a reopen's steps run

private Q_SLOTS:
    void init()
    {
        m_now = 1000;
        auto inner = std::make_unique<ScriptedMicCapture>();
        m_inner = inner.get();
        m_capture = std::make_unique<RobustMicCapture>(
            std::move(inner), RobustMicCapture::Timing { [this] { return m_now; }, false });
        m_out.clear();
        m_outChunks = 0;
        const MicStream stream = run(m_capture->start(16000, u"usb-headset"_s));
        QCOMPARE(stream.sampleRate, 16000);
        connect(stream.chunks, &ChunkStream::chunk, this, [this](const QByteArray& c) {
            m_out += c;
            ++m_outChunks;
        });
        QCOMPARE(m_inner->lastDevice, std::optional<QString>(u"usb-headset"_s));
    }

    void cleanup() { m_capture.reset(); }

    void chunksPassUnchanged()
    {
        m_inner->push("\x01\x02\x03\x04");
        m_now += 1900;
        m_capture->tick();
        QCOMPARE(m_out, QByteArray("\x01\x02\x03\x04"));
        QCOMPARE(m_capture->health(), MicHealth::ok);
        QCOMPARE(m_capture->healthChanges(), 0);
    }

    void stallFillsSilenceAndReopensOnTheDefault()
    {
        QSignalSpy changes(m_capture.get(), &RobustMicCapture::healthChanged);
        m_now += 2000;
        m_capture->tick();
        // The first fill covers the whole gap.
        QCOMPARE(m_out.size(), 2000 * 16 * 2);
        QVERIFY(m_out.count('\0') == m_out.size());
        settle();
        QCOMPARE(m_inner->stops, 1);
        QCOMPARE(m_inner->starts, 2);
        QCOMPARE(m_inner->lastDevice, std::nullopt); // the system default, whatever was chosen
        QCOMPARE(m_capture->health(), MicHealth::switched);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(m_capture->healthChanges(), 1);

        // Still silent: about 200 ms more per tick, no second reopen before 3 s.
        m_inner->startDelay = std::chrono::milliseconds(0);
        for (int i = 0; i < 10; ++i) {
            m_now += 200;
            m_capture->tick();
            settle();
        }
        QCOMPARE(m_out.size(), (2000 + 10 * 200) * 16 * 2);
        QCOMPARE(m_inner->starts, 2); // the reopen set last-chunk time: a new stall needs 2 s
        m_now += 1000;
        m_capture->tick();
        settle();
        QCOMPARE(m_inner->starts, 3); // 3 s after the first reopen
        QCOMPARE(m_out.size(), (2000 + 10 * 200 + 1000) * 16 * 2);

        // The microphone is back: its chunks go on; "switched" stays until acknowledged.
        m_inner->push(QByteArray(640, '\x05'));
        QCOMPARE(m_capture->health(), MicHealth::switched);
        m_capture->acknowledge();
        QCOMPARE(m_capture->health(), MicHealth::ok);
        QCOMPARE(m_capture->healthChanges(), 2);
    }

    // Minutes without a tick (a suspended computer) are filled in pieces of at most a second.
    void longStallFillsInBoundedPieces()
    {
        const qint64 stall = 10 * 60 * 1000 + 300;
        m_now += stall;
        m_capture->tick();
        const qint64 bytes = stall * 16 * 2;
        QCOMPARE(m_out.size(), bytes);
        QVERIFY(m_out.count('\0') == m_out.size());
        const qint64 piece = RobustMicCapture::kFillPieceBytes;
        QCOMPARE(m_outChunks, int((bytes + piece - 1) / piece));
    }

    void threeFailedReopensAreLost()
    {
        m_inner->failStart = true;
        for (int i = 0; i < 3; ++i) {
            m_now += 3000;
            m_capture->tick();
            settle();
            QCOMPARE(m_inner->attempts, 2 + i);
            QCOMPARE(m_capture->health(), i < 2 ? MicHealth::ok : MicHealth::lost);
        }
        QCOMPARE(m_capture->healthChanges(), 1);
        // A fourth failure changes nothing; attempts go on every 3 s.
        m_now += 3000;
        m_capture->tick();
        settle();
        QCOMPARE(m_inner->attempts, 5);
        QCOMPARE(m_capture->healthChanges(), 1);
        // A chunk while lost: the microphone came back.
        m_inner->push(QByteArray(64, '\x01'));
        QCOMPARE(m_capture->health(), MicHealth::switched);
        m_capture->acknowledge();
        QCOMPARE(m_capture->health(), MicHealth::ok);
        QCOMPARE(m_capture->healthChanges(), 3);
    }

    void innerEndCountsAsStall()
    {
        m_inner->push(QByteArray(64, '\x01'));
        // The inner stream fails: the next tick fills and reopens at once.
        m_inner->fail(u"gone"_s);
        m_now += 200;
        m_capture->tick();
        settle();
        QCOMPARE(m_out.size(), 64 + 200 * 16 * 2);
        QCOMPARE(m_inner->starts, 2);
    }

    void stopDuringReopenLeavesNothingRunning()
    {
        m_inner->startDelay = std::chrono::milliseconds(100);
        m_now += 2000;
        m_capture->tick();
        QTRY_VERIFY(m_capture->isReopening());
        QTest::qWait(10);
        run(m_capture->stop());
        QTRY_VERIFY_WITH_TIMEOUT(!m_capture->isReopening(), 2000);
        QVERIFY(!m_inner->running);
        QVERIFY(!m_capture->isRunning());
        // Nothing is emitted after the stop.
        const qsizetype before = m_out.size();
        m_now += 5000;
        m_capture->tick();
        m_inner->push(QByteArray(64, '\x01'));
        QCOMPARE(m_out.size(), before);
    }

    void restartGivesAFreshStream()
    {
        run(m_capture->stop());
        const MicStream again = run(m_capture->start(16000, std::nullopt));
        QByteArray got;
        connect(again.chunks, &ChunkStream::chunk, this, [&](const QByteArray& c) { got += c; });
        m_inner->push("ab");
        QCOMPARE(got, QByteArray("ab"));
        QCOMPARE(m_capture->health(), MicHealth::ok);
    }

    void disposeReleasesTheInnerCapture()
    {
        run(m_capture->dispose());
        QVERIFY(m_inner->disposed);
        QVERIFY(!m_capture->isRunning());
        QCOMPARE(robustMicIn(m_capture.get()), m_capture.get());
        QCOMPARE(robustMicIn(m_inner), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestRobustMicCapture)
#include "test_robust_mic_capture.moc"
