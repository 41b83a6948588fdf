#pragma once

// What the end-to-end tests share: one start of the real app in a window of the host's kind, the
// app's records in the keyring wiped, keyboard input to whatever has the focus, and the folder
// their screenshots go to.
#include "support/coro_test.h"
#include "support/emulator.h"

#include "core/run_app.h"
#include "embedding/messenger.h"
#include "screens/launch_gate.h"
#include "screens/onboarding/login_body.h"
#include "screens/onboarding/manual_body.h"
#include "screens/onboarding/no_device_body.h"
#include "screens/onboarding/onboarding_screen.h"
#include "screens/onboarding/onboarding_step.h"
#include "screens/shell/app_shell.h"
#include "trust/secure_storage_adapter.h"
#include "trust/secure_trust_store.h"
#include "trust/storage_keys.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTest>
#include <memory>
#include <optional>
#include <unistd.h>

namespace mebrix::testing::e2e {

// Set by the test wrapper when the test runs in a network namespace of its own.
inline const char* const isolatedVariable = "MEBRIX_E2E_ISOLATED";

inline QString screenshotDir()
{
    const QString dir = qEnvironmentVariableIsEmpty("MEBRIX_E2E_SCREENSHOTS")
        ? QDir::current().filePath(QStringLiteral("e2e-screenshots"))
        : qEnvironmentVariable("MEBRIX_E2E_SCREENSHOTS");
    QDir().mkpath(dir);
    return dir;
}

// The app's own records in the keyring, gone.
inline void wipeTrustRecords()
{
    auto storage = std::make_shared<trust::SecureStorageAdapter>();
    trust::SecureTrustStore store(storage);
    for (const trust::PinnedAppliance& pin : run(store.allPins()))
        run(store.forget(pin.identity));
    run(storage->remove(trust::lastEndpointKey()));
    run(storage->remove(trust::pinIndexKey()));
}

// One start of the app: the host's window and channel end, and the root built into it.
struct AppRun {
    embedding::Messenger messenger;
    QMainWindow window;

    explicit AppRun(QSize size = { 1280, 720 })
    {
        window.setWindowTitle(QStringLiteral("Mebrix"));
        window.resize(size);
        window.show();
        core::runApp(window, messenger, {});
        QApplication::setActiveWindow(&window);
    }

    screens::LaunchGate* gate() const { return window.findChild<screens::LaunchGate*>(); }
};

inline void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

inline void typeText(const QString& text)
{
    QTest::keyClicks(QApplication::focusWidget(), text);
}

// Runs this test once more inside a private network namespace when it may (as root, with
// unshare) and is not there yet, and gives that run's exit code; nothing when this is the run. The
// namespace has loopback for the emulator, and a network card whose other end lies in the same
// namespace: the app's search runs its full time, and its queries reach nothing beyond the test.
inline std::optional<int> rerunInOwnNetwork(int argc, char** argv)
{
    if (!qEnvironmentVariableIsEmpty(isolatedVariable) || ::geteuid() != 0
        || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty()) {
        return std::nullopt;
    }
    const QString script = QStringLiteral("ip link set lo up"
                                          " && ip link add mebrix-e2e0 type veth peer name mebrix-e2e1"
                                          " && ip addr add 10.231.77.1/24 dev mebrix-e2e0"
                                          " && ip link set mebrix-e2e0 up && ip link set mebrix-e2e1 up"
                                          " && ip route add 224.0.0.0/4 dev mebrix-e2e0"
                                          " && exec \"$0\" \"$@\"");
    QCoreApplication probe(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    const QString self = arguments.takeFirst();
    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(isolatedVariable), QStringLiteral("1"));
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::ForwardedChannels);
    inner.start(QStringLiteral("unshare"),
        QStringList { QStringLiteral("--net"), QStringLiteral("--"), QStringLiteral("sh"),
            QStringLiteral("-c"), script, self }
            + arguments);
    if (!inner.waitForStarted() || !inner.waitForFinished(-1))
        return 1;
    return inner.exitStatus() == QProcess::NormalExit ? inner.exitCode() : 1;
}

// By hand, as the first run does: nothing on the network, address and fingerprint, sign-in.
inline void signIn(AppRun& app, Emulator& emulator)
{
    using namespace mebrix::screens;
    QTRY_VERIFY(app.gate());
    LaunchGate* gate = app.gate();
    QTRY_COMPARE_WITH_TIMEOUT(gate->view(), LaunchGate::View::onboarding, 15000);
    OnboardingScreen* onboarding = gate->onboarding();
    QTRY_COMPARE_WITH_TIMEOUT(onboarding->step(), OnboardingStep::choose, 15000);
    QTRY_COMPARE(QApplication::focusWidget(),
        static_cast<QWidget*>(onboarding->noDeviceBody()->searchAgainButton()));
    press(Qt::Key_Tab);
    press(Qt::Key_Space);
    QTRY_COMPARE(onboarding->step(), OnboardingStep::manual);
    QTRY_COMPARE(
        QApplication::focusWidget(), static_cast<QWidget*>(onboarding->manualBody()->addressField()));
    typeText(QStringLiteral("127.0.0.1:%1").arg(emulator.port()));
    press(Qt::Key_Tab);
    typeText(emulator.fingerprint());
    press(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(onboarding->step(), OnboardingStep::login, 15000);
    QTRY_COMPARE(
        QApplication::focusWidget(), static_cast<QWidget*>(onboarding->loginBody()->usernameField()));
    typeText(QStringLiteral("anna.schmidt"));
    press(Qt::Key_Return);
    typeText(emulator.passwordOf(QStringLiteral("anna.schmidt")));
    press(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(gate->view(), LaunchGate::View::shell, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(gate->shell()->isBuilt(), 15000);
}

} // namespace mebrix::testing::e2e
