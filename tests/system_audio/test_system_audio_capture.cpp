/*
 * Exercises the system audio capture in two layers. The static parsers outputKindFrom and
 * chunkFrom are fed plain values and maps, row by row, to fix how tolerant they are of odd input.
 * The capture itself is then driven through a messenger, first with no handler on the channel and
 * then with a fake host whose replies the test changes as it goes. QCoro::waitFor blocks until
 * each coroutine has finished, so the checks run in plain order: start, take, stop, start again.
 */
#include "system_audio/system_audio_capture.h"

#include <QCoro/QCoroTask>
#include <QTest>

using namespace mebrix;
using namespace mebrix::system_audio;

// QTest::addColumn and QFETCH carry the enum through the meta type system, so it has to be
// declared before the first table uses it.
Q_DECLARE_METATYPE(mebrix::system_audio::OutputDeviceKind)

class TestSystemAudioCapture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void outputKindFrom_data()
    {
        // The column holds a QVariant rather than a QString so that a row can also say there is no
        // text at all.
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<OutputDeviceKind>("kind");
        QTest::newRow("absent") << QVariant() << OutputDeviceKind::unknown;
        // A variant around a null QString is still valid, so this row passes an optional holding
        // an empty text, unlike the row above, which passes nullopt.
        QTest::newRow("empty") << QVariant(QString()) << OutputDeviceKind::unknown;
        QTest::newRow("Kopfhoerer") << QVariant(QStringLiteral("Kopfhoerer")) << OutputDeviceKind::headphones;
        // Upper case and the trailing "(USB)" show that the match ignores case, for the umlaut
        // too, and accepts the word inside a longer name.
        QTest::newRow("Kopfhörer") << QVariant(QStringLiteral("KOPFHÖRER (USB)"))
                                   << OutputDeviceKind::headphones;
        QTest::newRow("Headset") << QVariant(QStringLiteral("Headset")) << OutputDeviceKind::headphones;
        QTest::newRow("headphones") << QVariant(QStringLiteral("Headphones")) << OutputDeviceKind::headphones;
        QTest::newRow("Lautsprecher")
            << QVariant(QStringLiteral("Lautsprecher")) << OutputDeviceKind::speakers;
        QTest::newRow("speaker") << QVariant(QStringLiteral("Speakers")) << OutputDeviceKind::speakers;
        // Both words occur and the speaker comes first in the text, so the result must not depend
        // on which is found earlier.
        QTest::newRow("headphones win over speakers")
            << QVariant(QStringLiteral("Speaker/Headphone")) << OutputDeviceKind::headphones;
        QTest::newRow("Bildschirm") << QVariant(QStringLiteral("Bildschirm")) << OutputDeviceKind::unknown;
        QTest::newRow("unbekannt") << QVariant(QStringLiteral("unbekannt")) << OutputDeviceKind::unknown;
    }
    void outputKindFrom()
    {
        QFETCH(QVariant, text);
        QFETCH(OutputDeviceKind, kind);
        const std::optional<QString> value
            = text.isValid() ? std::optional<QString>(text.toString()) : std::nullopt;
        QCOMPARE(SystemAudioCapture::outputKindFrom(value), kind);
    }

    void chunkFromIsTolerant_data()
    {
        QTest::addColumn<QVariantMap>("reply");
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("marks");
        QTest::addColumn<bool>("healthy");
        QTest::addColumn<qint64>("now");
        // The length is given because the data contains zero bytes; without it the array would end
        // after the first byte. Read as little-endian 16-bit pairs it holds the samples 1, 2 and
        // 3.
        const QByteArray three("\x01\x00\x02\x00\x03\x00", 6);
        QTest::newRow("complete") << QVariantMap { { QStringLiteral("pcm"), three },
            { QStringLiteral("marks"), QVariant::fromValue(QList<qint64> { 0, 5 }) },
            { QStringLiteral("healthy"), true }, { QStringLiteral("now"), qint64(77) } }
                                  << 3 << 2 << true << qint64(77);
        // Seven bytes make three whole samples and the seventh is dropped. The keys left out here
        // must fall back to no marks, not healthy and time 0.
        QTest::newRow("odd last byte ignored")
            << QVariantMap { { QStringLiteral("pcm"), three + '\x09' } } << 3 << 0 << false << qint64(0);
        QTest::newRow("pcm not bytes") << QVariantMap { { QStringLiteral("pcm"), QStringLiteral("abcd") } }
                                       << 0 << 0 << false << qint64(0);
        // Marks may also come as a generic list mixing int and qint64, and "now" as a plain int:
        // each integer width has to be accepted.
        QTest::newRow("marks as a list of ints") << QVariantMap {
            { QStringLiteral("marks"), QVariantList { 0, qint64(12) } }, { QStringLiteral("now"), 5 }
        } << 0 << 2 << false << qint64(5);
        // One unusable element discards the whole list: the count is 0, not 1, since dropping a
        // single element would shift the offset and time pairs behind it.
        QTest::newRow("marks with a text")
            << QVariantMap { { QStringLiteral("marks"), QVariantList { 0, QStringLiteral("x") } } } << 0 << 0
            << false << qint64(0);
        // There is no loose conversion: the number 1 does not count as true, and 1.5 becomes 0
        // instead of being cut to 1.
        QTest::newRow("healthy not a bool")
            << QVariantMap { { QStringLiteral("healthy"), 1 }, { QStringLiteral("now"), 1.5 } } << 0 << 0
            << false << qint64(0);
    }
    void chunkFromIsTolerant()
    {
        QFETCH(QVariantMap, reply);
        QFETCH(int, samples);
        QFETCH(int, marks);
        QFETCH(bool, healthy);
        QFETCH(qint64, now);
        const SystemAudioChunk chunk = SystemAudioCapture::chunkFrom(reply);
        QCOMPARE(int(chunk.samples.size()), samples);
        QCOMPARE(int(chunk.marks.size()), marks);
        QCOMPARE(chunk.healthy, healthy);
        QCOMPARE(chunk.now, now);
        // The row with the odd byte also gets here, so this shows that the extra byte does not
        // disturb the samples before it.
        if (samples == 3)
            QCOMPARE(chunk.samples, (std::vector<std::int16_t> { 1, 2, 3 }));
    }

    void withoutHostNothingStarts()
    {
        // Nobody serves the channel: every call absorbs the failure.
        embedding::Messenger messenger;
        SystemAudioCapture capture(messenger);
        QCOMPARE(QCoro::waitFor(capture.start()), std::nullopt);
        QVERIFY(!capture.isActive());
        QCOMPARE(QCoro::waitFor(capture.outputKind()), OutputDeviceKind::unknown);
        const SystemAudioChunk chunk = QCoro::waitFor(capture.take());
        QVERIFY(chunk.samples.empty() && !chunk.healthy && chunk.now == 0);
        QCoro::waitFor(capture.stop());
    }

    void startOnlyOnceAndStopOnlyWhenActive()
    {
        embedding::Messenger messenger;
        QStringList calls;
        // The handler captures this variable by reference, so assigning to it later changes what
        // the next start receives.
        QVariant startReply = QVariantMap { { QStringLiteral("ok"), true },
            { QStringLiteral("formFactor"), QStringLiteral("Kopfhoerer") } };
        messenger.setHandler(QString::fromLatin1(kHybridAudioChannel),
            [&](QString method, QVariant) -> QCoro::Task<embedding::MethodResult> {
                calls << method;
                if (method == u"startSystemAudio")
                    co_return embedding::MethodResult::success(startReply);
                if (method == u"takeSystemAudio")
                    co_return embedding::MethodResult::error(QStringLiteral("broken"));
                co_return embedding::MethodResult::success();
            });
        SystemAudioCapture capture(messenger);
        QCOMPARE(QCoro::waitFor(capture.start()), std::optional(OutputDeviceKind::headphones));
        QVERIFY(capture.isActive());
        // A second start while active gives nullopt, the same answer as a failed one, and the
        // count below shows that it never reaches the host.
        QCOMPARE(QCoro::waitFor(capture.start()), std::nullopt);
        QCOMPARE(calls.count(QStringLiteral("startSystemAudio")), 1);
        // A failing take is the empty chunk.
        QVERIFY(!QCoro::waitFor(capture.take()).healthy);
        QCoro::waitFor(capture.stop());
        QCoro::waitFor(capture.stop());
        // Two stops produce one host call. It also shows that the failed take did not end the
        // capture, or no stop would have been sent.
        QCOMPARE(calls.count(QStringLiteral("stopSystemAudio")), 1);
        // "ok" not exactly true: not started.
        startReply = QVariantMap { { QStringLiteral("ok"), QStringLiteral("true") } };
        QCOMPARE(QCoro::waitFor(capture.start()), std::nullopt);
        startReply = QVariantMap { { QStringLiteral("ok"), true } };
        // The start succeeds although the refused one came just before, so a refusal leaves the
        // capture inactive. Without "formFactor" the kind is unknown, which is distinct from
        // nullopt for not started.
        QCOMPARE(QCoro::waitFor(capture.start()), std::optional(OutputDeviceKind::unknown));
    }
};

QTEST_GUILESS_MAIN(TestSystemAudioCapture)
#include "test_system_audio_capture.moc"
