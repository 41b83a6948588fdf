/*
 * Checks how method calls travel between messengers: which values may cross, how a handler's
 * result or exception turns into a reply, and what callers get when an end disappears. A call is
 * queued by send() and delivered from the event loop, so call() spins a loop until the reply is
 * there. A messenger on its own delivers to its own handlers, a linked one to those of its peer.
 * Problems come back as error replies and not as exceptions. Each slot builds its own messengers,
 * so the slots can run in any order.
 */
#include "embedding/channel_codec.h"
#include "embedding/messenger.h"
#include "embedding/method_channel.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QTest>
#include <QUrl>
#include <stdexcept>

using namespace mebrix::embedding;

// Has to stand at global scope and before the type is first used as a test column.
Q_DECLARE_METATYPE(mebrix::embedding::MethodResult)

namespace {

const QString kChannel = QStringLiteral("test/channel");

// Sends and waits for the reply (a nested loop is fine in a test).
MethodResult call(Messenger& messenger, const QString& method, const QVariant& arguments = {})
{
    // The loop must turn while waiting, since it is the loop that delivers the call; simply
    // blocking here would wait forever.
    return QCoro::waitFor(messenger.send(kChannel, method, arguments));
}

// Wraps the number 1 in the given count of lists: nested(0) is 1, nested(2) is [[1]]. Only the
// lists count towards the depth, which is why nested(kMaxChannelValueDepth) still passes and one
// more is refused.
QVariant nested(int depth)
{
    QVariant value = 1;
    for (int i = 0; i < depth; ++i)
        value = QVariantList { value };
    return value;
}

} // namespace

class TestMessenger : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One row for each kind of reply a handler can give, so that none is turned into another on
    // its way back.
    void replyKinds_data()
    {
        QTest::addColumn<MethodResult>("reply");
        QTest::newRow("success without value") << MethodResult::success();
        QTest::newRow("success with value")
            << MethodResult::success(QVariantMap { { QStringLiteral("ok"), true } });
        // The details are a mixed list, so that more than code and message has to arrive.
        QTest::newRow("error") << MethodResult::error(QStringLiteral("bad_arguments"),
            QStringLiteral("kaputt"), QVariantList { 1, QStringLiteral("x") });
        QTest::newRow("not implemented") << MethodResult::notImplemented();
    }

    void replyKinds()
    {
        QFETCH(MethodResult, reply);
        Messenger messenger;
        MethodChannel channel(messenger, kChannel);
        channel.setMethodCallHandler(
            [reply](QString, QVariant) -> QCoro::Task<MethodResult> { co_return reply; });
        // Compares the complete reply and not just its kind, so a lost value would show as well.
        QCOMPARE(QCoro::waitFor(channel.invokeMethod(QStringLiteral("any"))), reply);
    }

    void noHandlerIsNotImplemented()
    {
        Messenger messenger;
        QVERIFY(call(messenger, QStringLiteral("x")).isNotImplemented());
        messenger.setHandler(kChannel,
            [](QString, QVariant) -> QCoro::Task<MethodResult> { co_return MethodResult::success(); });
        // An empty handler removes the registration. Afterwards the channel must behave as if it
        // had never had one, which the last check compares with the first.
        messenger.setHandler(kChannel, {});
        QVERIFY(!messenger.hasHandler(kChannel));
        QVERIFY(call(messenger, QStringLiteral("x")).isNotImplemented());
    }

    void channelTypesPassUnchanged_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("null") << QVariant();
        QTest::newRow("bool") << QVariant(true);
        QTest::newRow("int32") << QVariant(qint32(-7));
        // Needs more than 32 bits, so passing through an int anywhere would change the value.
        QTest::newRow("int64") << QVariant(qint64(1) << 40);
        // 0.25 has an exact binary form, so comparing for equality is sound.
        QTest::newRow("double") << QVariant(0.25);
        // The last character lies outside the basic plane and takes two UTF-16 units. A proper
        // pair must pass, while the lone half among the refused values must not.
        QTest::newRow("string") << QVariant(QStringLiteral("Grüße ✓ 𝄞"));
        // The length is given because the bytes begin with a zero; without it the array would end
        // there and be empty.
        QTest::newRow("bytes") << QVariant(QByteArray("\0\x01\xff", 3));
        // A typed list, not a QVariantList of numbers: it has to come back as the same type.
        QTest::newRow("int64 array") << QVariant::fromValue(QList<qint64> { 0, -1, qint64(1) << 50 });
        // Puts bytes, a typed list and a null inside containers, since the check has to go down
        // into them and not just look at the outermost type.
        QTest::newRow("nested list and map") << QVariant(QVariantList {
            QVariantMap { { QStringLiteral("pcm"), QByteArray("ab") },
                { QStringLiteral("marks"), QVariant::fromValue(QList<qint64> { 0, 10 }) },
                { QStringLiteral("notes"), QVariantList { QStringLiteral("a"), QVariant() } } },
            2.5 });
        QTest::newRow("deepest allowed") << nested(kMaxChannelValueDepth);
    }

    void channelTypesPassUnchanged()
    {
        QFETCH(QVariant, value);
        QCOMPARE(channelValueError(value), QString());
        Messenger messenger;
        // Sends the argument straight back, so the value is checked and carried in both directions
        // within one call.
        messenger.setHandler(kChannel, [](QString, QVariant arguments) -> QCoro::Task<MethodResult> {
            co_return MethodResult::success(arguments);
        });
        const MethodResult reply = call(messenger, QStringLiteral("echo"), value);
        QVERIFY2(reply.isSuccess(), qPrintable(reply.errorMessage));
        QCOMPARE(reply.value, value);
        // QVariant equality converts between number types: an int 7 equals a qint64 7. Only the
        // type comparison notices a value that came back wider or narrower.
        QCOMPARE(reply.value.metaType(), value.metaType());
    }

    // The second column is a part of the error text that says where the bad value sits: "Wurzel"
    // for the value itself, otherwise a path of indexes and keys.
    void otherTypesAreRefused_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("where");
        QTest::newRow("string list") << QVariant(QStringList { QStringLiteral("a") })
                                     << QStringLiteral("QStringList bei Wurzel");
        // Unsigned and float values are refused even where they would fit a wider allowed type;
        // nothing is converted silently.
        QTest::newRow("unsigned") << QVariant(7u) << QStringLiteral("Wurzel");
        QTest::newRow("float") << QVariant(1.5f) << QStringLiteral("Wurzel");
        QTest::newRow("hash") << QVariant(QVariantHash { { QStringLiteral("a"), 1 } })
                              << QStringLiteral("Wurzel");
        // The element type counts: a list of qint64 passes, the same list of int does not.
        QTest::newRow("int32 list") << QVariant::fromValue(QList<int> { 1 }) << QStringLiteral("Wurzel");
        // The bad date is under "when" in the map at index 1 of the list, so the path reads
        // "[1].when".
        QTest::newRow("date in a map in a list") << QVariant(
            QVariantList { 1, QVariantMap { { QStringLiteral("when"), QDateTime::currentDateTime() } } })
                                                 << QStringLiteral("[1].when");
        QTest::newRow("url deep in maps") << QVariant(
            QVariantMap { { QStringLiteral("a"), QVariantMap { { QStringLiteral("b"), QUrl() } } } })
                                          << QStringLiteral("a.b");
        // Half of a surrogate pair stands for no character and has no valid UTF-8 form, so the
        // type being QString is not enough.
        QTest::newRow("lone surrogate") << QVariant(QString(QChar(0xd800))) << QStringLiteral("Wurzel");
        // Exactly one list deeper than the deepest row that is allowed.
        QTest::newRow("too deep") << nested(kMaxChannelValueDepth + 1) << QStringLiteral("Verschachtelung");
    }

    void otherTypesAreRefused()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, where);
        // Asks both functions, because a caller may use either and they must agree.
        QVERIFY(!isChannelValue(value));
        QVERIFY2(channelValueError(value).contains(where), qPrintable(channelValueError(value)));

        Messenger messenger;
        int calls = 0;
        messenger.setHandler(
            kChannel, [&calls, value](QString, QVariant arguments) -> QCoro::Task<MethodResult> {
                ++calls;
                // One handler covers both directions. Given an argument it would simply succeed;
                // called without one it returns the bad value, so the second call below fails only
                // on its reply.
                if (arguments.isValid())
                    co_return MethodResult::success();
                co_return MethodResult::success(value); // the reply carries the wrong value
            });
        // As arguments: refused before the handler sees them.
        const MethodResult sent = call(messenger, QStringLiteral("m"), value);
        QCOMPARE(sent.errorCode, QStringLiteral("codec_error"));
        // The message names channel and method, here "test/channel#m", which is what leads a
        // reader of the error to the faulty call.
        QVERIFY(sent.errorMessage.contains(kChannel + QStringLiteral("#m")));
        QCOMPARE(calls, 0);
        // As a reply value: the caller gets an error, not the value.
        const MethodResult replied = call(messenger, QStringLiteral("m"));
        // The handler did run this time, so the refusal came from the check on the way back.
        QCOMPARE(calls, 1);
        QCOMPARE(replied.errorCode, QStringLiteral("codec_error"));
        QVERIFY(!replied.value.isValid());
    }

    void errorDetailsAreChecked()
    {
        Messenger messenger;
        messenger.setHandler(kChannel, [](QString, QVariant) -> QCoro::Task<MethodResult> {
            // Even an empty QStringList is refused: the check goes by type and not by content. The
            // caller then sees the codec error in place of the handler's own code "x".
            co_return MethodResult::error(QStringLiteral("x"), {}, QVariant(QStringList {}));
        });
        QCOMPARE(call(messenger, QStringLiteral("m")).errorCode, QStringLiteral("codec_error"));
    }

    // The number picks the handler in the switch below; the text must turn up in the error
    // message.
    void throwingHandlerBecomesErrorReply_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<QString>("text");
        QTest::newRow("throws inside the coroutine") << 0 << QStringLiteral("Platte voll");
        QTest::newRow("throws before returning a task") << 1 << QStringLiteral("sofort");
        QTest::newRow("throws after a suspension") << 2 << QStringLiteral("spaeter");
        QTest::newRow("throws a non-exception") << 3 << QStringLiteral("unbekannte Ausnahme");
    }

    void throwingHandlerBecomesErrorReply()
    {
        QFETCH(int, how);
        QFETCH(QString, text);
        Messenger messenger;
        switch (how) {
        case 0:
            messenger.setHandler(kChannel, [](QString, QVariant) -> QCoro::Task<MethodResult> {
                throw std::runtime_error("Platte voll");
                // Never reached, but it makes the lambda a coroutine. Without it the exception
                // would leave the call itself, which is the next case.
                co_return MethodResult::success();
            });
            break;
        case 1:
            // There is no co_return here, so this is an ordinary function. It throws while being
            // called, before there is any task to await, and the messenger has to catch that
            // separately.
            messenger.setHandler(kChannel, [](QString, QVariant) -> QCoro::Task<MethodResult> {
                throw std::invalid_argument("sofort");
            });
            break;
        case 2:
            messenger.setHandler(kChannel, [](QString, QVariant) -> QCoro::Task<MethodResult> {
                QTimer timer;
                timer.start(1);
                // Once resumed, the coroutine runs from the timer's event and not from the
                // messenger's call, so the exception can reach the messenger only through the
                // awaited task.
                co_await timer;
                throw std::runtime_error("spaeter");
            });
            break;
        default:
            messenger.setHandler(kChannel, [](QString, QVariant) -> QCoro::Task<MethodResult> {
                // An int is no std::exception and has no what(), so a fixed text has to take its
                // place.
                throw 42;
                co_return MethodResult::success();
            });
        }
        const MethodResult reply = call(messenger, QStringLiteral("boom"));
        QCOMPARE(reply.errorCode, QStringLiteral("handler_exception"));
        QVERIFY2(reply.errorMessage.contains(text), qPrintable(reply.errorMessage));
        QVERIFY(reply.errorMessage.contains(QStringLiteral("#boom")));
    }

    void deliveryWaitsForTheEventLoop()
    {
        Messenger messenger;
        int calls = 0;
        messenger.setHandler(kChannel, [&calls](QString, QVariant) -> QCoro::Task<MethodResult> {
            ++calls;
            co_return MethodResult::success(calls);
        });
        std::optional<MethodResult> reply;
        // The callback form, with the test object as context; it outlives the call, so the reply
        // is certain to be handed on.
        messenger.send(
            kChannel, QStringLiteral("m"), {}, this, [&reply](const MethodResult& r) { reply = r; });
        QCOMPARE(calls, 0); // not inside send()
        // Lets the event loop turn until the reply has come, and fails if that takes too long.
        QTRY_VERIFY(reply.has_value());
        QCOMPARE(reply->value, QVariant(1));
    }

    void linkedEndsReachEachOther()
    {
        Messenger host;
        Messenger app;
        Messenger::link(host, app);
        QCOMPARE(host.peer(), &app);
        // Builds a handler that puts its side's name before the method, so a reply shows which end
        // served it: a call of "requestClose" from host gives "app:requestClose".
        const auto answer = [](QString side) {
            return [side](QString method, QVariant) -> QCoro::Task<MethodResult> {
                co_return MethodResult::success(side + u':' + method);
            };
        };
        // One channel name, served on both ends: each end reaches the other one's handler.
        host.setHandler(kChannel, answer(QStringLiteral("host")));
        app.setHandler(kChannel, answer(QStringLiteral("app")));
        QCOMPARE(
            call(host, QStringLiteral("requestClose")).value, QVariant(QStringLiteral("app:requestClose")));
        QCOMPARE(
            call(app, QStringLiteral("finishClose")).value, QVariant(QStringLiteral("host:finishClose")));
    }

    void goneReceiverIsNotImplemented()
    {
        Messenger host;
        // On the heap so that it can be destroyed in the middle of the test.
        auto app = std::make_unique<Messenger>();
        Messenger::link(host, *app);
        int calls = 0;
        app->setHandler(kChannel, [&calls](QString, QVariant) -> QCoro::Task<MethodResult> {
            ++calls;
            co_return MethodResult::success();
        });
        // Gone between send() and delivery.
        auto pending = host.send(kChannel, QStringLiteral("m"));
        app.reset();
        QVERIFY(QCoro::waitFor(pending).isNotImplemented());
        // Gone before the call: the host does not answer itself instead.
        host.setHandler(kChannel,
            [](QString, QVariant) -> QCoro::Task<MethodResult> { co_return MethodResult::success(); });
        QVERIFY(call(host, QStringLiteral("m")).isNotImplemented());
        QCOMPARE(calls, 0);
    }

    // Calls still waiting for their turn when their messenger goes (at quit the event loop never
    // gives them one): each is answered "not implemented" at once, and the callers' coroutines run
    // to their end, clean-up included. Linked or alone, sent as a coroutine or with a callback.
    void pendingCallsEndWithTheirMessenger_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::newRow("alone") << false;
        QTest::newRow("linked, the sending end goes") << true;
    }
    void pendingCallsEndWithTheirMessenger()
    {
        QFETCH(bool, linked);
        auto sender = std::make_unique<Messenger>();
        Messenger other;
        if (linked)
            Messenger::link(*sender, other);
        int handled = 0;
        const MethodHandler handler = [&handled](QString, QVariant) -> QCoro::Task<MethodResult> {
            ++handled;
            co_return MethodResult::success();
        };
        // Both ends get the same counter, so a delivery shows up whichever end it lands on.
        sender->setHandler(kChannel, handler);
        other.setHandler(kChannel, handler);

        // A caller with clean-up after its call, as the recording's teardown has.
        struct Cleanup {
            // Counted in the destructor, which also runs if a coroutine is merely destroyed. That
            // is why the replies are counted too: only a resumed caller appends one.
            int* done;
            ~Cleanup() { ++*done; }
        };
        int cleanedUp = 0;
        QList<MethodResult> replies;
        // Has to be a named lambda: the coroutines reach the captured locals through it after they
        // resume, so it must outlive them.
        const auto caller = [&](Messenger& messenger) -> QCoro::Task<> {
            const Cleanup cleanup { &cleanedUp };
            auto calling = messenger.send(kChannel, QStringLiteral("stopSystemAudio"));
            replies.append(co_await std::move(calling));
        };
        // The task starts at once and runs up to its co_await, so the call is already queued when
        // this line is done.
        auto first = caller(*sender);
        auto second = caller(*sender);
        std::optional<MethodResult> callbackReply;
        QObject context;
        // The channel is a temporary and gone after this statement; its call must stay queued in
        // the messenger all the same.
        MethodChannel(*sender, kChannel)
            .invokeMethod(QStringLiteral("m"), {}, &context,
                [&callbackReply](const MethodResult& reply) { callbackReply = reply; });
        // Two calls from the coroutines and one with a callback.
        QCOMPARE(sender->pendingCalls(), qsizetype(3));

        sender.reset(); // no event loop turn in between
        // No loop has turned since the destruction, so the destructor itself must have resumed
        // both callers.
        QCOMPARE(replies.size(), 2);
        for (const MethodResult& reply : std::as_const(replies))
            QVERIFY(reply.isNotImplemented());
        QCOMPARE(cleanedUp, 2);
        QVERIFY(callbackReply && callbackReply->isNotImplemented());
        // Gives a leftover delivery the chance to run, so that the zero below means something.
        QCoreApplication::processEvents();
        QCOMPARE(handled, 0);
        // The other end still works on its own.
        other.setHandler(kChannel, {});
        // With its handler removed, an ordinary answer is again "not implemented"; what counts is
        // that the call comes back although the peer is gone.
        QVERIFY(call(other, QStringLiteral("m")).isNotImplemented());
    }

    void handlerMayUnregisterItself()
    {
        Messenger messenger;
        messenger.setHandler(kChannel, [&messenger](QString, QVariant) -> QCoro::Task<MethodResult> {
            // Removes the handler while its own coroutine is running and then suspends it. The
            // messenger must keep the running call alive apart from the registration, or resuming
            // would touch destroyed state.
            messenger.setHandler(kChannel, {});
            QTimer timer;
            timer.start(1);
            co_await timer;
            co_return MethodResult::success(QStringLiteral("done"));
        });
        QCOMPARE(call(messenger, QStringLiteral("m")).value, QVariant(QStringLiteral("done")));
        // The removal holds for the next call; only the one already running was allowed to finish.
        QVERIFY(call(messenger, QStringLiteral("m")).isNotImplemented());
    }

    void replyCallbackSkipsGoneContext()
    {
        Messenger messenger;
        bool answered = false;
        messenger.setHandler(kChannel, [&answered](QString, QVariant) -> QCoro::Task<MethodResult> {
            answered = true;
            co_return MethodResult::success();
        });
        bool called = false;
        auto context = std::make_unique<QObject>();
        MethodChannel(messenger, kChannel)
            .invokeMethod(
                QStringLiteral("m"), {}, context.get(), [&called](const MethodResult&) { called = true; });
        // Destroyed before delivery. This drops only the callback: the handler still has to run,
        // as the next check expects.
        context.reset();
        QTRY_VERIFY(answered);
        // The reply follows the handler, so one more turn gives a wrongly kept callback time to
        // fire.
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }
};

QTEST_GUILESS_MAIN(TestMessenger)
#include "test_messenger.moc"
