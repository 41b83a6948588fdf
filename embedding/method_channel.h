#pragma once

#include "embedding/messenger.h"

namespace mebrix::embedding {

// A named channel on a messenger: the side that serves it sets a handler, the other side invokes.
// A channel is a light handle; it does not own the handler's registration (the messenger does).
class MethodChannel {
public:
    MethodChannel(Messenger& messenger, QString name)
        : m_messenger(&messenger)
        , m_name(std::move(name))
    {
    }

    const QString& name() const { return m_name; }
    Messenger& messenger() const { return *m_messenger; }

    // An empty handler unregisters it.
    void setMethodCallHandler(MethodHandler handler) { m_messenger->setHandler(m_name, std::move(handler)); }

    QCoro::Task<MethodResult> invokeMethod(QString method, QVariant arguments = {}) const
    {
        return m_messenger->send(m_name, std::move(method), std::move(arguments));
    }

    // For callers that are not coroutines; `onReply` is skipped when `context` is gone.
    void invokeMethod(QString method, QVariant arguments, QObject* context,
        std::function<void(const MethodResult&)> onReply) const
    {
        m_messenger->send(m_name, std::move(method), std::move(arguments), context, std::move(onReply));
    }

private:
    Messenger* m_messenger;
    QString m_name;
};

} // namespace mebrix::embedding
