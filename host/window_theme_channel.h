#pragma once

#include "embedding/messenger.h"

#include <functional>

namespace mebrix::host {

// Serves "com.drovanta.mebrix/window_theme" on the host's end: the app sets the caption dark or
// light with "setDark" and a bool. Unregisters itself when destroyed.
class WindowThemeChannel final {
    Q_DISABLE_COPY_MOVE(WindowThemeChannel)
public:
    static QString name() { return QStringLiteral("com.drovanta.mebrix/window_theme"); }

    WindowThemeChannel(embedding::Messenger& messenger, std::function<void(bool dark)> setDark);
    ~WindowThemeChannel();

    static embedding::MethodResult handle(
        const QString& method, const QVariant& arguments, const std::function<void(bool dark)>& setDark);

private:
    embedding::Messenger& m_messenger;
};

} // namespace mebrix::host
