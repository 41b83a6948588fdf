#pragma once

#include "embedding/method_result.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <functional>

namespace mebrix::embedding {

// A method call handler. It may finish later (for example after asking the user), so it is a
// coroutine; it must never throw across the channel.
using MethodHandler = std::function<QCoro::Task<MethodResult>(QString method, QVariant arguments)>;

// Routes method calls by channel name to the handler registered for that channel. Both the host
// and the app register and call through the same messenger; everything runs on the main thread.
class Messenger final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Messenger)
public:
    explicit Messenger(QObject* parent = nullptr);

    // An empty handler unregisters the channel.
    void setHandler(const QString& channel, MethodHandler handler);
    bool hasHandler(const QString& channel) const;

    // Calls `method` on `channel`. Without a handler the reply is "not implemented".
    QCoro::Task<MethodResult> send(QString channel, QString method, QVariant arguments);

private:
    QHash<QString, MethodHandler> m_handlers;
};

} // namespace mebrix::embedding
