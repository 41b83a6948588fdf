// The caption hint on a real X server. Starts its own Xvfb before QApplication connects to it.
#include "embedding/method_channel.h"
#include "host/caption_theme_linux.h"
#include "host/host_window.h"
#include "host/window_theme_channel.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace mebrix::embedding;
using namespace mebrix::host;

namespace {

// The window's _GTK_THEME_VARIANT as the X server has it ("" when unset).
QByteArray variantOf(const QWindow& window)
{
    // The native interface is null on any platform other than X11, so this helper relies on
    // initTestCase having confirmed xcb first.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    const QByteArray name = LinuxCaptionTheme::propertyName();
    // Interning with only_if_exists set to 1 means the query does not create the atom itself.
    // While no client has interned the name, the reply carries XCB_ATOM_NONE and the hint counts
    // as unset.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        free(atom);
        return {};
    }
    // The length 64 counts 32-bit units, so up to 256 bytes come back. A window without the
    // property still yields a reply, of length zero, which becomes an empty value.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection,
        xcb_get_property(
            connection, 0, xcb_window_t(window.winId()), atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
        nullptr);
    free(atom);
    QByteArray value;
    if (reply)
        value = QByteArray(
            static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    free(reply);
    return value;
}

} // namespace

class TestHostXcb : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A failure here keeps QtTest from running the other tests, which would otherwise dereference
    // a null X11 interface.
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void backendSetsTheVariantHint()
    {
        QWindow window;
        // Creating without showing is enough to get the window id that the property is read from.
        window.create();
        QCOMPARE(variantOf(window), QByteArray());
        LinuxCaptionTheme theme;
        QVERIFY(theme.apply(window, true));
        QCOMPARE(variantOf(window), QByteArray("dark"));
        QVERIFY(theme.apply(window, false));
        QCOMPARE(variantOf(window), QByteArray("light"));
    }

    void windowFollowsSetDark()
    {
        Messenger hostEnd;
        Messenger appEnd;
        Messenger::link(hostEnd, appEnd);
        HostWindow window(hostEnd);
        QVERIFY(window.createNativeWindow());
        QCOMPARE(variantOf(*window.windowHandle()), QByteArray()); // the desktop's own look at first
        MethodChannel theme(appEnd, WindowThemeChannel::name());
        QVERIFY(QCoro::waitFor(theme.invokeMethod(QStringLiteral("setDark"), true)).isSuccess());
        QCOMPARE(variantOf(*window.windowHandle()), QByteArray("dark"));
        QVERIFY(QCoro::waitFor(theme.invokeMethod(QStringLiteral("setDark"), false)).isSuccess());
        QCOMPARE(variantOf(*window.windowHandle()), QByteArray("light"));
        // An integer 1 is refused rather than converted to true, and the refused call must leave
        // the earlier hint in place.
        QVERIFY(QCoro::waitFor(theme.invokeMethod(QStringLiteral("setDark"), 1)).isError());
        QCOMPARE(variantOf(*window.windowHandle()), QByteArray("light"));

        // Shown after its first frame, with the hint still in place.
        QSignalSpy painted(&window, &HostWindow::firstFramePainted);
        window.showAfterFirstFrame();
        QTRY_COMPARE(painted.count(), 1);
        QVERIFY(window.isVisible());
        QCOMPARE(window.windowTitle(), QStringLiteral("Mebrix"));
        QCOMPARE(window.size(), QSize(1280, 720));
        QCOMPARE(variantOf(*window.windowHandle()), QByteArray("light"));
    }
};

int main(int argc, char** argv)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return 1;
    const pid_t server = fork();
    if (server == 0) {
        // The child keeps only the write end; its descriptor number survives exec and is handed to
        // Xvfb, which writes the chosen display number to it.
        close(pipeFds[0]);
        const std::string fd = std::to_string(pipeFds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1600x1000x24",
            static_cast<char*>(nullptr));
        // Reached only when exec fails. Leaving through _exit skips the exit handlers and stdio
        // buffers inherited from the parent.
        _exit(127);
    }
    // The parent must drop its copy of the write end, or a dead child would not produce end of
    // file and the loop below would sit out its timeout.
    close(pipeFds[1]);
    std::string display;
    pollfd readable { pipeFds[0], POLLIN, 0 };
    // Each byte may take up to 20 s. The loop stops at newline, end of file, error or timeout, so
    // "99\n" leaves "99".
    while (poll(&readable, 1, 20000) > 0) {
        char c = 0;
        if (read(pipeFds[0], &c, 1) != 1 || c == '\n')
            break;
        display += c;
    }
    close(pipeFds[0]);
    int status = 0;
    if (display.empty()) {
        std::fprintf(stderr, "Xvfb did not start; skipping\n");
        kill(server, SIGTERM);
        waitpid(server, &status, 0);
        // A status different from the plain failure value 1 lets the caller tell a skipped run
        // from a failed one.
        return 77;
    }
    // Both variables must be set before QApplication is constructed, because that is when Qt picks
    // its platform plugin and connects.
    setenv("DISPLAY", (':' + display).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result = 0;
    {
        QApplication application(argc, argv);
        TestHostXcb test;
        result = QTest::qExec(&test, argc, argv);
    }
    kill(server, SIGTERM);
    while (waitpid(server, &status, 0) < 0 && errno == EINTR) { }
    return result;
}

#include "test_host_xcb.moc"
