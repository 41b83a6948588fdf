#include "embedding/messenger.h"

namespace mebrix::embedding {

Messenger::Messenger(QObject* parent)
    : QObject(parent)
{
}

void Messenger::setHandler(const QString& channel, MethodHandler handler)
{
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

bool Messenger::hasHandler(const QString& channel) const
{
    return m_handlers.contains(channel);
}

QCoro::Task<MethodResult> Messenger::send(QString channel, QString method, QVariant arguments)
{
    // Copy the handler: it may unregister itself while running.
    const MethodHandler handler = m_handlers.value(channel);
    if (!handler)
        co_return MethodResult::notImplemented();
    co_return co_await handler(std::move(method), std::move(arguments));
}

} // namespace mebrix::embedding
