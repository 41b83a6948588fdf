#pragma once

#include "embedding/method_result.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace mebrix::embedding {

// A method call handler. It may finish later (for example after asking the user), so it is a
// coroutine. An exception it throws is turned into an error reply ("handler_exception").
using MethodHandler = std::function<QCoro::Task<MethodResult>(QString method, QVariant arguments)>;

// Routes method calls by channel name to the handler registered for that channel.
//
// Two messengers joined with link() are the two ends of one connection, like the host and the
// app: a call sent on one end reaches the handler registered on the other, so both ends can serve
// the same channel name (one channel, calls in both directions). A messenger that was never
// linked delivers to its own handlers, which lets a test stand in for the other side.
//
// Calls are delivered on a later turn of the event loop, never inside send(): the caller's state
// does not change under it, and a handler cannot re-enter the code that called it. Arguments and
// reply values are checked against the channel types; a value that is not one becomes an error
// reply ("codec_error"). Everything runs on the thread the messenger lives in (the main thread).
//
// A call waiting for its turn belongs to the messenger it was sent on: when that messenger goes
// (also after the event loop has ended, at quit), every such call is answered "not implemented"
// right away, so the callers' coroutines finish and run their clean-up. A send on a messenger
// that is going is answered the same way.
class Messenger final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Messenger)
public:
    explicit Messenger(QObject* parent = nullptr);
    ~Messenger() override;

    // Joins `a` and `b` (replacing earlier links). Once linked, a messenger whose peer is gone
    // answers every call with "not implemented": nobody serves it any more.
    static void link(Messenger& a, Messenger& b);
    Messenger* peer() const { return m_peer; }

    // An empty handler unregisters the channel.
    void setHandler(const QString& channel, MethodHandler handler);
    bool hasHandler(const QString& channel) const;

    // Calls `method` on `channel`. Without a handler the reply is "not implemented".
    QCoro::Task<MethodResult> send(QString channel, QString method, QVariant arguments = {});

    // The same for callers that are not coroutines: `onReply` runs with the reply unless `context`
    // (required) is gone by then.
    void send(QString channel, QString method, QVariant arguments, QObject* context,
        std::function<void(const MethodResult&)> onReply);

    // Calls sent on this messenger that wait for their turn.
    qsizetype pendingCalls() const { return m_pending.size(); }

private:
    struct Pending;
    class Turn;

    Messenger* receiver() const;
    QCoro::Task<MethodResult> deliver(
        QPointer<Messenger> receiver, QString channel, QString method, QVariant arguments);
    void runTurn(const std::shared_ptr<Pending>& call);

    QHash<QString, MethodHandler> m_handlers;
    QPointer<Messenger> m_peer;
    bool m_linked = false;
    bool m_closing = false;
    QList<std::shared_ptr<Pending>> m_pending;
};

} // namespace mebrix::embedding
