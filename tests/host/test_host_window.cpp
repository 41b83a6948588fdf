/*
 * Tests the native host window together with the two method channels through which the app
 * controls its caption colour and its closing. Each test links a host messenger to an app
 * messenger in one process, puts a HostWindow on the host's end and plays the app on the other.
 * Closing is a conversation: the window refuses the first close, asks the app, and then closes on
 * the answer, on a later finishClose or on a timeout. The app's answers can be held back by a
 * shared timer, so tests reach the waiting state without sleeping. Replies arrive through the
 * event loop, so most outcomes are awaited.
 */
#include "embedding/method_channel.h"
#include "host/caption_theme_linux.h"
#include "host/host_window.h"
#include "host/window_close_channel.h"
#include "host/window_theme_channel.h"
#include "recording_caption_theme.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace mebrix::embedding;
using namespace mebrix::host;
using namespace std::chrono_literals;

// Lets a whole MethodResult be a column of the data tables; it has to come before the first use in
// the test class.
Q_DECLARE_METATYPE(mebrix::embedding::MethodResult)

namespace {

// The host's and the app's ends, linked as in the executable, and the window on the host's end.
struct Host {
    // The ends are linked before the window is created, so the window has an app to ask from the
    // start. The window is declared last in the struct and is therefore destroyed first, while
    // both messengers still exist.
    explicit Host(std::unique_ptr<CaptionTheme> theme = CaptionTheme::createPlatform())
    {
        Messenger::link(hostEnd, appEnd);
        window = std::make_unique<HostWindow>(hostEnd, std::move(theme));
    }

    // Calls the host as the app would. waitFor() runs an event loop until the reply is there, so
    // other pending events, such as timers and paints, may be handled during the call.
    MethodResult call(const QString& channel, const QString& method, const QVariant& arguments = {})
    {
        return QCoro::waitFor(MethodChannel(appEnd, channel).invokeMethod(method, arguments));
    }

    Messenger hostEnd;
    Messenger appEnd;
    std::unique_ptr<HostWindow> window;
};

// Records whether its window was on screen at each paint.
class PaintProbe final : public QWidget {
public:
    QList<bool> windowVisibleAtPaint;

protected:
    // The visibility is noted during the paint itself, because afterwards a hidden first paint
    // could no longer be told from one on screen.
    void paintEvent(QPaintEvent*) override
    {
        windowVisibleAtPaint.append(window()->isVisible());
        QPainter(this).fillRect(rect(), Qt::darkGreen);
    }
};

// How the app's handler answers "requestClose".
enum class Answer { NoHandler, True, False, NoValue, String, Int, Error, NotImplemented, Throws };

} // namespace

// The slots share the gate timer and the request counter; init() resets both before each test
// function and each data row, and cleanup() releases what is still waiting.
class TestHostWindow : public QObject {
    Q_OBJECT
private:
    // Holds back the app's answer until the test opens it, so "no answer yet" needs no sleeping.
    QTimer m_gate;
    // Counts the questions that reached the app's handler, including those whose answer is still
    // held back.
    int m_requests = 0;

    // Installs the app's side of the close conversation. The answer is a function, so it is
    // computed only when the reply is due, and it may throw. With waitAtGate set, the reply waits
    // until openGate().
    void serveRequestClose(Host& host, std::function<MethodResult()> answer, bool waitAtGate = false)
    {
        MethodChannel(host.appEnd, WindowCloseChannel::name())
            .setMethodCallHandler(
                [this, answer, waitAtGate](QString method, QVariant) -> QCoro::Task<MethodResult> {
                    if (method != u"requestClose")
                        co_return MethodResult::notImplemented();
                    // Counted before the wait, so a test can see that the question has arrived
                    // while its answer is still outstanding.
                    ++m_requests;
                    if (waitAtGate)
                        co_await m_gate;
                    co_return answer();
                });
    }

    // Lets every held-back answer go and waits until they are delivered.
    void openGate()
    {
        // Restarts the running one-hour timer with no delay. It fires on the next pass of the
        // event loop and resumes the handlers that wait for it; being single-shot, it is inactive
        // afterwards.
        m_gate.start(0);
        QTRY_VERIFY(!m_gate.isActive());
        // The timer has fired, but the replies may still be queued; this pass delivers them.
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void init()
    {
        m_requests = 0;
        m_gate.setSingleShot(true);
        m_gate.start(1h); // a shut gate: awaiting an inactive timer would not wait
    }

    void titleGeometryAndMinimum()
    {
        Host host;
        QVERIFY(host.window->createNativeWindow());
        host.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
        QCOMPARE(host.window->windowTitle(), QStringLiteral("Mebrix"));
        // The origin is the frame's, as for any top-level window; the size is the content's.
        QCOMPARE(host.window->frameGeometry().topLeft(), QPoint(10, 10));
        QCOMPARE(host.window->size(), QSize(1280, 720));
        QCOMPARE(host.window->minimumSize(), QSize(1000, 600));
        // A size below the minimum is raised to the minimum, not refused: 800 × 400 becomes 1000 ×
        // 600.
        host.window->resize(800, 400);
        QTRY_COMPARE(host.window->size(), QSize(1000, 600));

        // The sizes are logical: a 150 % screen (QT_SCALE_FACTOR=1.5 in the HiDPI run) gives a
        // 1920 × 1080 window that cannot go below 1500 × 900 device pixels.
        const qreal scale = host.window->windowHandle()->devicePixelRatio();
        host.window->resize(1280, 720);
        QTRY_COMPARE(host.window->windowHandle()->size() * scale, QSize(1280, 720) * scale);
        QCOMPARE(host.window->windowHandle()->minimumSize() * scale, QSize(1000, 600) * scale);
        // The exact device pixels hold for this scale only: 1280 × 1.5 = 1920 and 1000 × 1.5 =
        // 1500. At other scales the comparisons above have to do.
        if (qEnvironmentVariable("QT_SCALE_FACTOR") == u"1.5") {
            QCOMPARE(host.window->windowHandle()->size() * scale, QSize(1920, 1080));
            QCOMPARE(host.window->windowHandle()->minimumSize() * scale, QSize(1500, 900));
        }
    }

    void showsOnlyAfterTheFirstFrameIsPainted()
    {
        Host host;
        auto* probe = new PaintProbe;
        host.window->setCentralWidget(probe);
        QVERIFY(host.window->createNativeWindow());
        // The spy is connected before the show is requested, so that an early signal cannot be
        // missed.
        QSignalSpy painted(host.window.get(), &HostWindow::firstFramePainted);
        host.window->showAfterFirstFrame();
        // The request only schedules the showing; control returns while the window is still
        // hidden.
        QVERIFY(!host.window->isVisible());
        QTRY_COMPARE(painted.count(), 1);
        QVERIFY(host.window->isVisible());
        // First painted offscreen while hidden, then on screen.
        QVERIFY(probe->windowVisibleAtPaint.size() >= 2);
        QCOMPARE(probe->windowVisibleAtPaint.first(), false);
        QVERIFY(probe->windowVisibleAtPaint.contains(true));
        probe->update();
        // A later repaint must reach the widget but not count as a first frame again, so the
        // signal count stays at one.
        QTRY_VERIFY(probe->windowVisibleAtPaint.size() >= 3);
        QCoreApplication::processEvents();
        QCOMPARE(painted.count(), 1);
    }

    void themeChannel_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("arguments");
        QTest::addColumn<MethodResult>("reply");
        QTest::addColumn<QList<bool>>("applied");
        // The error code and the German message are both part of the compared reply, so changing
        // the text in the host breaks these rows.
        const MethodResult badArguments = MethodResult::error(
            QStringLiteral("bad_arguments"), QStringLiteral("setDark erwartet einen bool"));
        QTest::newRow("dark") << "setDark" << QVariant(true) << MethodResult::success()
                              << QList<bool> { true };
        QTest::newRow("light") << "setDark" << QVariant(false) << MethodResult::success()
                               << QList<bool> { false };
        QTest::newRow("string") << "setDark" << QVariant(QStringLiteral("true")) << badArguments
                                << QList<bool> {};
        // The type is checked strictly. QVariant could convert 1 or "true" to a bool, but the
        // channel must refuse them and leave the caption alone.
        QTest::newRow("int") << "setDark" << QVariant(1) << badArguments << QList<bool> {};
        QTest::newRow("no argument") << "setDark" << QVariant() << badArguments << QList<bool> {};
        QTest::newRow("list") << "setDark" << QVariant(QVariantList { true }) << badArguments
                              << QList<bool> {};
        QTest::newRow("other method")
            << "getDark" << QVariant(true) << MethodResult::notImplemented() << QList<bool> {};
    }

    void themeChannel()
    {
        QFETCH(QString, method);
        QFETCH(QVariant, arguments);
        QFETCH(MethodResult, reply);
        QFETCH(QList<bool>, applied);
        // Declared before the host, so it outlives the caption theme, which keeps a pointer to it.
        QList<bool> calls;
        Host host(std::make_unique<RecordingCaptionTheme>(std::nullopt, &calls));
        QVERIFY(host.window->createNativeWindow());
        QCOMPARE(host.call(WindowThemeChannel::name(), method, arguments), reply);
        QCOMPARE(calls, applied);
        // A refused or unknown call must not leave an override behind; only a call that was
        // applied does.
        QCOMPARE(host.window->captionOverride().has_value(), !applied.isEmpty());
    }

    void captionOverrideWinsOverTheSystem()
    {
        QList<bool> calls;
        // The system prefers light and the app asks for dark, so each recorded true can only come
        // from the override.
        Host host(std::make_unique<RecordingCaptionTheme>(false, &calls));
        // Set before the native window exists: remembered and applied on creation.
        QVERIFY(host.call(WindowThemeChannel::name(), QStringLiteral("setDark"), true).isSuccess());
        QCOMPARE(calls, QList<bool> {});
        QVERIFY(host.window->createNativeWindow());
        QCOMPARE(calls, QList<bool> { true });
        // The system's colours change to light: the caption stays dark.
        QEvent themeChange(QEvent::ThemeChange);
        QCoreApplication::sendEvent(host.window.get(), &themeChange);
        // A theme change applies the caption again, hence the second entry; its value is still the
        // app's choice.
        QCOMPARE(calls, (QList<bool> { true, true }));
    }

    void captionFollowsTheSystemWithoutOverride()
    {
        QList<bool> calls;
        // With no override, the system's preference is applied as soon as the native window
        // exists, without waiting for a theme change.
        Host host(std::make_unique<RecordingCaptionTheme>(true, &calls));
        QVERIFY(host.window->createNativeWindow());
        QCOMPARE(calls, QList<bool> { true });
        QList<bool> none;
        Host unknown(std::make_unique<RecordingCaptionTheme>(std::nullopt, &none));
        QVERIFY(unknown.window->createNativeWindow());
        QEvent themeChange(QEvent::ThemeChange);
        QCoreApplication::sendEvent(unknown.window.get(), &themeChange);
        QCOMPARE(none, QList<bool> {}); // unreadable system choice: the caption is left alone
    }

    void linuxCaptionThemeWithoutX11()
    {
        LinuxCaptionTheme theme;
        QCOMPARE(theme.systemPrefersDark(), std::nullopt);
        QCOMPARE(LinuxCaptionTheme::variant(true), QByteArray("dark"));
        QCOMPARE(LinuxCaptionTheme::variant(false), QByteArray("light"));
        QWindow window;
        window.create();
        QVERIFY(!theme.apply(window, true)); // the offscreen platform has no caption
        // The host copes: "setDark" still succeeds and is remembered.
        Host host;
        // The default theme of this platform cannot colour the caption here. That failure stays
        // inside the host: the app gets a success, and its choice is kept.
        QVERIFY(host.window->createNativeWindow());
        QVERIFY(host.call(WindowThemeChannel::name(), QStringLiteral("setDark"), true).isSuccess());
        QCOMPARE(host.window->captionOverride(), std::optional<bool>(true));
    }

    void closeAsksTheApp_data()
    {
        // One rule runs through the rows: only a real boolean true hands the closing over to the
        // app. Each other outcome, including errors and values that merely look true, closes the
        // window, so a broken app cannot keep it open.
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("no handler on the app's end") << Answer::NoHandler << true;
        QTest::newRow("true: the app takes over") << Answer::True << false;
        QTest::newRow("false") << Answer::False << true;
        QTest::newRow("success without value") << Answer::NoValue << true;
        QTest::newRow("the string true") << Answer::String << true;
        QTest::newRow("the int 1") << Answer::Int << true;
        QTest::newRow("error") << Answer::Error << true;
        QTest::newRow("not implemented") << Answer::NotImplemented << true;
        QTest::newRow("handler throws") << Answer::Throws << true;
    }

    void closeAsksTheApp()
    {
        QFETCH(Answer, answer);
        QFETCH(bool, closes);
        Host host;
        host.window->closeChannel().setTimeout(60s); // only the answer may close it here
        if (answer != Answer::NoHandler) {
            serveRequestClose(host, [answer]() -> MethodResult {
                switch (answer) {
                case Answer::True:
                    return MethodResult::success(true);
                case Answer::False:
                    return MethodResult::success(false);
                case Answer::String:
                    return MethodResult::success(QStringLiteral("true"));
                case Answer::Int:
                    return MethodResult::success(1);
                case Answer::Error:
                    return MethodResult::error(QStringLiteral("busy"));
                case Answer::NotImplemented:
                    return MethodResult::notImplemented();
                case Answer::Throws:
                    // The exception must not escape into the host's event loop; it has to reach
                    // the window as a reply that is not true.
                    throw std::runtime_error("kaputt");
                // Covers NoValue; NoHandler never gets here, because no handler is installed for
                // it.
                default:
                    return MethodResult::success();
                }
            });
        }
        host.window->show();
        QSignalSpy closed(host.window.get(), &HostWindow::closed);
        // close() returns false because the window ignores the close event while it asks. The
        // answer arrives later through the event loop, so the pending state can be checked at
        // once.
        QVERIFY(!host.window->close()); // never closes before the app had its say
        QVERIFY(host.window->closeChannel().isPending());
        QVERIFY(host.window->closeChannel().isTimeoutRunning());
        if (closes) {
            QTRY_COMPARE(closed.count(), 1);
            QVERIFY(!host.window->isVisible());
            // Without a handler the window still closes, but nobody has counted a question.
            QCOMPARE(m_requests, answer == Answer::NoHandler ? 0 : 1);
            return;
        }
        // Waiting for the request lets the event loop run, so the reply of true can get back to
        // the window before the checks below.
        QTRY_COMPARE(m_requests, 1);
        // The reply was handled: no time limit any more, the question stays open.
        QVERIFY(!host.window->closeChannel().isTimeoutRunning());
        QVERIFY(host.window->closeChannel().isPending());
        QVERIFY(host.window->isVisible());
        QCOMPARE(closed.count(), 0);
    }

    void closesAtOnceWithoutAnApp()
    {
        Messenger alone; // never linked: there is no app to ask
        HostWindow window(alone);
        window.show();
        QSignalSpy closed(&window, &HostWindow::closed);
        // With no linked end there is no question and no waiting, so close() succeeds in the same
        // call and the signal has already been emitted.
        QVERIFY(window.close());
        QCOMPARE(closed.count(), 1);
        QVERIFY(!window.isVisible());
    }

    void finishCloseAfterTrue_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("finishClose(true) closes") << true;
        QTest::newRow("finishClose(false) keeps the window") << false;
    }

    void finishCloseAfterTrue()
    {
        QFETCH(bool, close);
        Host host;
        // The answer true keeps the question open, and that is the state in which finishClose has
        // an effect.
        serveRequestClose(host, [] { return MethodResult::success(true); });
        host.window->show();
        QSignalSpy closed(host.window.get(), &HostWindow::closed);
        host.window->close();
        QTRY_COMPARE(m_requests, 1);

        // The reply confirms the call, not the closing: it is a success for true and false alike,
        // and the window closes only afterwards, through the event loop.
        QCOMPARE(host.call(WindowCloseChannel::name(), QStringLiteral("finishClose"), close),
            MethodResult::success());
        // Both values end the question. For false this is essential, since a question left open
        // would make the window ignore later closes.
        QVERIFY(!host.window->closeChannel().isPending());
        if (close) {
            QTRY_COMPARE(closed.count(), 1);
            QVERIFY(!host.window->isVisible());
            return;
        }
        QCoreApplication::processEvents();
        QVERIFY(host.window->isVisible());
        QCOMPARE(closed.count(), 0);
        // The next close asks again.
        QVERIFY(!host.window->close());
        // A second request proves that finishClose(false) put the conversation back to its
        // beginning.
        QTRY_COMPARE(m_requests, 2);
        QVERIFY(host.window->closeChannel().isPending());
    }

    void finishCloseArguments_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("arguments");
        QTest::addColumn<MethodResult>("reply");
        const MethodResult badArguments = MethodResult::error(
            QStringLiteral("bad_arguments"), QStringLiteral("finishClose erwartet einen bool"));
        QTest::newRow("string") << "finishClose" << QVariant(QStringLiteral("true")) << badArguments;
        QTest::newRow("int") << "finishClose" << QVariant(1) << badArguments;
        QTest::newRow("no argument") << "finishClose" << QVariant() << badArguments;
        // requestClose goes from the host to the app only, so the host does not answer it when the
        // app sends it.
        QTest::newRow("other method") << "requestClose" << QVariant() << MethodResult::notImplemented();
    }

    void finishCloseArguments()
    {
        QFETCH(QString, method);
        QFETCH(QVariant, arguments);
        QFETCH(MethodResult, reply);
        Host host;
        serveRequestClose(host, [] { return MethodResult::success(true); });
        host.window->show();
        host.window->close();
        // The question must have reached the app before the bad call is sent, so that the checks
        // after it describe an open conversation.
        QTRY_COMPARE(m_requests, 1);
        // A wrong argument is an error, not a false: the question stays open, and the app can
        // still send a correct finishClose.
        QCOMPARE(host.call(WindowCloseChannel::name(), method, arguments), reply);
        // The window's state does not change.
        QVERIFY(host.window->closeChannel().isPending());
        QVERIFY(!host.window->closeChannel().isConfirmed());
        QCoreApplication::processEvents();
        QVERIFY(host.window->isVisible());
    }

    void secondCloseWhileAskingIsIgnored()
    {
        Host host;
        // The answer is held at the gate, so the question is certain to be open during the further
        // attempts to close.
        serveRequestClose(
            host, [] { return MethodResult::success(false); }, true);
        host.window->show();
        QSignalSpy closed(host.window.get(), &HostWindow::closed);
        QVERIFY(!host.window->close());
        QTRY_COMPARE(m_requests, 1);
        QVERIFY(!host.window->close());
        // Sent straight to the window, as a close from the window system would arrive, without
        // going through close(). It has to be ignored as well and must not lead to a second
        // question.
        QCloseEvent spontaneous;
        QCoreApplication::sendEvent(host.window.get(), &spontaneous);
        QVERIFY(!spontaneous.isAccepted());
        QCoreApplication::processEvents();
        QCOMPARE(m_requests, 1);
        QVERIFY(host.window->isVisible());
        openGate(); // the one answer, false, closes it
        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(m_requests, 1);
    }

    void silenceClosesAfterTheTimeout_data()
    {
        QTest::addColumn<int>("timeoutMs");
        // A limit of 0 stands for no change and leaves the channel's default in force.
        QTest::newRow("shortened") << 300;
        QTest::newRow("default 3000 ms") << 0;
    }

    void silenceClosesAfterTheTimeout()
    {
        QFETCH(int, timeoutMs);
        Host host;
        QCOMPARE(host.window->closeChannel().timeout(), 3000ms);
        if (timeoutMs > 0)
            host.window->closeChannel().setTimeout(std::chrono::milliseconds(timeoutMs));
        const qint64 limit = host.window->closeChannel().timeout().count();
        // The held answer is true, which would keep the window open. If the window closes
        // nevertheless, only the time limit can have done it.
        serveRequestClose(
            host, [] { return MethodResult::success(true); }, true);
        host.window->show();
        QSignalSpy closed(host.window.get(), &HostWindow::closed);
        QElapsedTimer clock;
        clock.start();
        host.window->close();
        // Allows five seconds beyond the limit for slow machines, for example 5300 ms for the
        // shortened row.
        QTRY_VERIFY_WITH_TIMEOUT(closed.count() == 1, int(limit) + 5000);
        // The window must not close early either. One millisecond of tolerance allows for rounding
        // in the clocks, so 299 ms is enough for a limit of 300.
        QVERIFY2(clock.elapsed() >= limit - 1, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!host.window->isVisible());
        // A late "true" changes nothing, and a late finishClose neither.
        openGate();
        // The call is still accepted although the window has already closed, but the signal is not
        // emitted a second time.
        QVERIFY(host.call(WindowCloseChannel::name(), QStringLiteral("finishClose"), true).isSuccess());
        QCoreApplication::processEvents();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!host.window->isVisible());
    }

    void destroyingTheWindowUnregistersItsChannels()
    {
        Host host;
        // Only the window goes; the messengers stay linked. The calls below therefore still reach
        // the host's end and find no handler there, instead of one that refers to a destroyed
        // window.
        host.window.reset();
        QVERIFY(host.call(WindowThemeChannel::name(), QStringLiteral("setDark"), true).isNotImplemented());
        QVERIFY(
            host.call(WindowCloseChannel::name(), QStringLiteral("finishClose"), true).isNotImplemented());
    }

    // Runs after each test function, even a failed one. An open gate lets waiting handlers finish
    // now, so none carries over into the next test and adds to its events.
    void cleanup()
    {
        if (m_gate.isActive())
            openGate();
    }
};

// Widgets need a QApplication, so this main function creates one, unlike the GUI-less variant.
QTEST_MAIN(TestHostWindow)
#include "test_host_window.moc"
