#pragma once

// What the end-to-end tests share: one start of the real app in a window of the host's kind, the
// app's records in the keyring wiped, keyboard input to whatever has the focus, and the folder
// their screenshots go to.
#include "support/coro_test.h"

#include "core/run_app.h"
#include "embedding/messenger.h"
#include "screens/launch_gate.h"
#include "trust/secure_storage_adapter.h"
#include "trust/secure_trust_store.h"
#include "trust/storage_keys.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QString>
#include <QTest>
#include <memory>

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

} // namespace mebrix::testing::e2e
