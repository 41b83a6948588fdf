// The player over the real sound server (PULSE_SERVER from the test services) and the player bar
// on the offscreen platform: toggling, accessible names, pointer and keyboard seeking.
#include "meetings/audio_players_engine.h"
#include "widgets/audio_player_bar.h"

#include <QDataStream>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using mebrix::meetings::AudioPlayersEngine;
using mebrix::widgets::AudioPlayerBar;
using mebrix::widgets::formatPlaybackTime;
using std::chrono::milliseconds;

// Lets milliseconds be stored in a QVariant, which the data columns, QFETCH and the
// value<milliseconds>() calls on recorded signals depend on.
Q_DECLARE_METATYPE(std::chrono::milliseconds)

namespace {

// A 16 kHz mono 16-bit WAV with a quiet tone.
bool writeWav(const QString& path, milliseconds length)
{
    const qint32 rate = 16000;
    // 1500 ms at 16,000 samples a second gives 24,000 samples, or 48,000 bytes at two bytes each.
    const qint32 samples = static_cast<qint32>(length.count() * rate / 1000);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    // WAV numbers are little-endian, whereas QDataStream writes big-endian unless told otherwise.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // This size counts everything after its own field: 36 header bytes plus the data, so 48,036
    // for 1500 ms. The file itself is 8 bytes longer.
    out << qint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    // The integer types decide how many bytes are written, so they must stay as they are: a block
    // of 16 bytes, PCM, one channel, the rate, rate * 2 bytes a second, 2 bytes a frame, 16 bits a
    // sample.
    out << qint32(16) << qint16(1) << qint16(1) << rate << qint32(rate * 2) << qint16(2) << qint16(16);
    out.writeRawData("data", 4);
    out << qint32(samples * 2);
    for (qint32 i = 0; i < samples; ++i)
        out << qint16(std::lround(3000.0 * std::sin(2.0 * M_PI * 440.0 * i / rate)));
    // The stream remembers the first error, so one look at the end covers all the writes above.
    return out.status() == QDataStream::Ok;
}

} // namespace

class TestAudioPlayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<milliseconds>(); }

    void playsAWavThroughTheSoundServer()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("no sound server (run through scripts/with-test-services)");
        // Declared before the engine and therefore destroyed after it: the file still exists while
        // the engine shuts down.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"mebrix-audio-test.wav"_s);
        QVERIFY(writeWav(path, 1500ms));

        AudioPlayersEngine engine;
        // All spies are attached before load(), so signals sent during loading are recorded too.
        QSignalSpy durations(&engine, &AudioPlayersEngine::durationChanged);
        QSignalSpy playing(&engine, &AudioPlayersEngine::playingChanged);
        QSignalSpy positions(&engine, &AudioPlayersEngine::positionChanged);
        QSignalSpy completed(&engine, &AudioPlayersEngine::completed);
        QSignalSpy failed(&engine, &AudioPlayersEngine::failed);
        engine.load(path);
        engine.play();
        // Playback starts asynchronously. The macro keeps the event loop running until the
        // condition holds or ten seconds have passed.
        QTRY_VERIFY_WITH_TIMEOUT(!playing.isEmpty(), 10000);
        QCOMPARE(playing.first().first().toBool(), true);
        QVERIFY(engine.isPlaying());
        // The file is 1500 ms long; 100 ms either way leaves room for how the backend measures it.
        QTRY_VERIFY_WITH_TIMEOUT(engine.duration() > 1400ms && engine.duration() < 1600ms, 10000);
        QVERIFY(!durations.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(engine.position() > 200ms, 10000);

        engine.pause();
        QTRY_VERIFY_WITH_TIMEOUT(!engine.isPlaying(), 5000);
        QCOMPARE(playing.last().first().toBool(), false);
        engine.seek(1200ms);
        // Accepts slightly less than the 1200 ms asked for, since a seek need not land exactly.
        // Playback had only passed about 200 ms when it was paused, so 1100 cannot be reached
        // without the seek.
        QTRY_VERIFY_WITH_TIMEOUT(engine.position() >= 1100ms, 5000);
        engine.play();
        // From 1200 ms only about 300 ms remain, so the end arrives quickly.
        QTRY_VERIFY_WITH_TIMEOUT(!completed.isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!engine.isPlaying(), 5000);
        QVERIFY(!positions.isEmpty());
        // The condition is repeated inside the message because first() must not be called on an
        // empty list, and the list is empty when all went well.
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));

        engine.dispose();
        QVERIFY(engine.isDisposed());
        engine.play(); // harmless after dispose
    }

    void brokenFileReportsFailure()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("no sound server (run through scripts/with-test-services)");
        QTemporaryDir dir;
        const QString path = dir.filePath(u"broken.wav"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The name ends in .wav but the content has no header, so the failure must come from
        // reading the data.
        file.write(QByteArray(4096, 'x'));
        file.close();
        AudioPlayersEngine engine;
        QSignalSpy failed(&engine, &AudioPlayersEngine::failed);
        engine.load(path);
        engine.play();
        // The failure arrives as a signal some time after the calls; neither load() nor play() is
        // expected to report it directly.
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 10000);
        QVERIFY(!engine.isPlaying());
    }

    void timeFormat_data()
    {
        QTest::addColumn<milliseconds>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0ms << u"00:00"_s;
        // Cut, not rounded: 4999 ms is still second 4, so the display never runs ahead of the
        // sound.
        QTest::newRow("seconds cut") << 4999ms << u"00:04"_s;
        QTest::newRow("minutes") << milliseconds(4 * 60000 + 7000) << u"04:07"_s;
        QTest::newRow("just below an hour") << milliseconds(3599999) << u"59:59"_s;
        // 3723 seconds are 1 hour, 2 minutes and 3 seconds. The hour appears only from 3,600,000
        // ms on and has no leading zero.
        QTest::newRow("hours") << milliseconds(3723000) << u"1:02:03"_s;
        // A position below zero is shown as the start instead of with a minus sign.
        QTest::newRow("negative") << -5000ms << u"00:00"_s;
    }
    void timeFormat()
    {
        QFETCH(milliseconds, time);
        QFETCH(QString, text);
        QCOMPARE(formatPlaybackTime(time), text);
    }

    void barToggleAndNames()
    {
        AudioPlayerBar bar;
        bar.resize(500, 40);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(bar.height(), 40);
        QCOMPARE(bar.playButton()->size(), QSize(40, 40));
        QSignalSpy toggles(&bar, &AudioPlayerBar::toggleRequested);
        QCOMPARE(bar.playButton()->accessibleName(), bar.playButton()->toolTip());
        // The label depends on the language in use, so either form is accepted. "Pause" is the
        // same word in both, which is why it can be compared directly further down.
        QVERIFY(bar.playButton()->accessibleName() == "Abspielen"_L1
            || bar.playButton()->accessibleName() == "Play"_L1);
        QVERIFY(!bar.track()->accessibleName().isEmpty());

        // With zero duration the button still toggles, by mouse and by keyboard.
        QTest::mouseClick(bar.playButton(), Qt::LeftButton);
        bar.playButton()->setFocus();
        QTest::keyClick(bar.playButton(), Qt::Key_Space);
        // One toggle from the mouse and one from the space key. The signal is only a request; the
        // test then sets the state through setPlaying(), as a player would.
        QCOMPARE(toggles.size(), 2);
        bar.setPlaying(true);
        QCOMPARE(bar.playButton()->accessibleName(), u"Pause"_s);
        QCOMPARE(bar.playButton()->toolTip(), u"Pause"_s);
        bar.setPlaying(false);
        QVERIFY(bar.playButton()->accessibleName() != "Pause"_L1);
    }

    void zeroDurationTrackIgnoresInput()
    {
        AudioPlayerBar bar;
        bar.resize(500, 40);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QSignalSpy seeks(&bar, &AudioPlayerBar::seekRequested);
        // Without a duration the middle of the track corresponds to no time, so neither this click
        // nor the arrow key may emit a seek.
        QTest::mouseClick(bar.track(), Qt::LeftButton, {}, QPoint(bar.track()->width() / 2, 12));
        bar.track()->setFocus();
        QTest::keyClick(bar.track(), Qt::Key_Right);
        QVERIFY(seeks.isEmpty());
        // The plain arrow shows that the track cannot be used; with a duration it becomes a
        // pointing hand, as the drag test checks.
        QCOMPARE(bar.track()->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(bar.shownPosition(), u"00:00"_s);
        QCOMPARE(bar.shownDuration(), u"00:00"_s);
    }

    void pointerDragCommitsOnRelease()
    {
        AudioPlayerBar bar;
        bar.resize(600, 40);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // With 100 seconds each percent of the track is one second, so the middle must read 00:50.
        bar.setDuration(100000ms);
        bar.setPosition(10000ms);
        QCOMPARE(bar.shownPosition(), u"00:10"_s);
        QCOMPARE(bar.shownDuration(), u"01:40"_s);
        QCOMPARE(bar.track()->cursor().shape(), Qt::PointingHandCursor);
        QSignalSpy seeks(&bar, &AudioPlayerBar::seekRequested);
        auto* track = bar.track();
        const int width = track->width();

        // Press at a quarter, drag to the middle: the label follows, nothing seeks yet.
        QTest::mousePress(track, Qt::LeftButton, {}, QPoint(width / 4, 12));
        // Built by hand to state exactly what a drag looks like: no button changes in this event,
        // but the left one is held.
        QMouseEvent move(QEvent::MouseMove, QPointF(width / 2.0, 12),
            track->mapToGlobal(QPointF(width / 2.0, 12)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(track, &move);
        QCOMPARE(bar.shownPosition(), u"00:50"_s);
        QVERIFY(seeks.isEmpty());
        // Released far beyond the end: the clamped end.
        QTest::mouseRelease(track, Qt::LeftButton, {}, QPoint(width * 3, 12));
        QCOMPARE(seeks.size(), 1);
        // Three track widths to the right would be 300 seconds; the result is limited to the
        // duration.
        QCOMPARE(seeks.first().first().value<milliseconds>(), 100000ms);
        QCOMPARE(bar.shownPosition(), u"00:10"_s); // back to the player's position until it moves

        // Released left of the track: the start.
        QTest::mousePress(track, Qt::LeftButton, {}, QPoint(width / 2, 12));
        QTest::mouseRelease(track, Qt::LeftButton, {}, QPoint(-50, 12));
        // The position of -50 lies outside the track and is limited to 0, not turned into a
        // negative time.
        QCOMPARE(seeks.last().first().value<milliseconds>(), 0ms);

        // A drag cancelled with Escape seeks nowhere.
        QTest::mousePress(track, Qt::LeftButton, {}, QPoint(width / 2, 12));
        QTest::keyClick(track, Qt::Key_Escape);
        QTest::mouseRelease(track, Qt::LeftButton, {}, QPoint(width / 2, 12));
        // Still the two seeks from the releases above: after Escape, letting go of the button must
        // not commit anything.
        QCOMPARE(seeks.size(), 2);
        QCOMPARE(bar.shownPosition(), u"00:10"_s);
    }

    // All rows start from 60 of 120 seconds: arrows move by 5 seconds, page keys by 30, and Home
    // and End jump to the limits. Page up goes forward, to 90.
    void keyboardSeeks_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<milliseconds>("target");
        QTest::newRow("right") << int(Qt::Key_Right) << 65000ms;
        QTest::newRow("left") << int(Qt::Key_Left) << 55000ms;
        QTest::newRow("page up") << int(Qt::Key_PageUp) << 90000ms;
        QTest::newRow("page down") << int(Qt::Key_PageDown) << 30000ms;
        QTest::newRow("home") << int(Qt::Key_Home) << 0ms;
        QTest::newRow("end") << int(Qt::Key_End) << 120000ms;
    }
    void keyboardSeeks()
    {
        QFETCH(int, key);
        QFETCH(milliseconds, target);
        // Each row gets a new bar, so no row starts from a position changed by the one before.
        AudioPlayerBar bar;
        bar.resize(600, 40);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.setDuration(120000ms);
        bar.setPosition(60000ms);
        QSignalSpy seeks(&bar, &AudioPlayerBar::seekRequested);
        // Reachable by Tab from the play button.
        bar.playButton()->setFocus();
        QTest::keyClick(bar.playButton(), Qt::Key_Tab);
        QVERIFY(bar.track()->hasFocus());
        QTest::keyClick(bar.track(), Qt::Key(key));
        // Exactly one request for each key press, so a key handled twice would be noticed.
        QCOMPARE(seeks.size(), 1);
        QCOMPARE(seeks.first().first().value<milliseconds>(), target);
    }
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestAudioPlayer)
#include "test_audio_player.moc"
