/*
 * Passes the app's dark or light choice to a function supplied by the owner. The function is moved
 * into the registered handler and handle() is static, so a call needs nothing from the object,
 * whose remaining job is to remove the handler on destruction.
 */
#include "host/window_theme_channel.h"

namespace mebrix::host {

WindowThemeChannel::WindowThemeChannel(
    embedding::Messenger& messenger, std::function<void(bool dark)> setDark)
    : m_messenger(messenger)
{
    m_messenger.setHandler(name(),
        [setDark = std::move(setDark)](QString method, QVariant arguments)
            -> QCoro::Task<embedding::MethodResult> { co_return handle(method, arguments, setDark); });
}

WindowThemeChannel::~WindowThemeChannel()
{
    m_messenger.setHandler(name(), {});
}

embedding::MethodResult WindowThemeChannel::handle(
    const QString& method, const QVariant& arguments, const std::function<void(bool dark)>& setDark)
{
    if (method != u"setDark")
        return embedding::MethodResult::notImplemented();
    // Checks the exact type, because QVariant::toBool() would also convert values such as the
    // number 1 or the text "true".
    if (arguments.typeId() != QMetaType::Bool)
        return embedding::MethodResult::error(
            QStringLiteral("bad_arguments"), QStringLiteral("setDark erwartet einen bool"));
    // An empty function is allowed: the call then succeeds without any effect.
    if (setDark)
        setDark(arguments.toBool());
    return embedding::MethodResult::success();
}

} // namespace mebrix::host
