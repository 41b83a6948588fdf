#include "theme/window_theme_sync.h"

#include "embedding/messenger.h"

#include <QLoggingCategory>

namespace mebrix::theme {

Q_LOGGING_CATEGORY(lcWindowTheme, "mebrix.theme.window", QtWarningMsg)

void applyWindowCaptionTheme(embedding::Messenger& messenger, bool dark)
{
    // The caption colour is cosmetic: an error reply or no host at all is only worth a debug line.
    messenger.send(QString::fromLatin1(kWindowThemeChannel), QStringLiteral("setDark"), dark, &messenger,
        [](const embedding::MethodResult& result) {
            if (result.isError())
                qCDebug(lcWindowTheme)
                    << "Fensterfarbe nicht gesetzt:" << result.errorCode << result.errorMessage;
        });
}

WindowThemeSync::WindowThemeSync(embedding::Messenger& messenger, QObject* parent)
    : QObject(parent)
    , m_messenger(&messenger)
{
}

void WindowThemeSync::sync(bool dark)
{
    if (m_last == dark)
        return;
    m_last = dark;
    if (m_messenger)
        applyWindowCaptionTheme(*m_messenger, dark);
}

} // namespace mebrix::theme
