#pragma once

#include "embedding/messenger.h"

namespace mebrix::embedding {

// A named channel on a messenger: the side that serves it sets a handler, the other side invokes.
class MethodChannel {
public:
    MethodChannel(Messenger& messenger, QString name)
        : m_messenger(&messenger)
        , m_name(std::move(name))
    {
    }

    const QString& name() const { return m_name; }

    void setMethodCallHandler(MethodHandler handler) { m_messenger->setHandler(m_name, std::move(handler)); }

    QCoro::Task<MethodResult> invokeMethod(QString method, QVariant arguments = {}) const
    {
        return m_messenger->send(m_name, std::move(method), std::move(arguments));
    }

private:
    Messenger* m_messenger;
    QString m_name;
};

} // namespace mebrix::embedding
