/*
 * Carries a method call from one messenger to a handler and brings the reply back through
 * coroutines. send() checks the arguments and picks the receiver, then deliver() suspends in a
 * Turn, which parks the call in m_pending and queues runTurn() on the event loop. Once resumed,
 * deliver() awaits the handler and checks its reply. The destructor resumes the calls still
 * parked, and m_closing and the cancelled flag make them end as not implemented.
 */
#include "embedding/messenger.h"

#include "embedding/channel_codec.h"

#include <QCoreApplication>
#include <QThread>
#include <coroutine>
#include <exception>

namespace mebrix::embedding {
namespace {

QString callName(const QString& channel, const QString& method)
{
    return channel + u'#' + method;
}

MethodResult checkedReply(MethodResult reply, const QString& channel, const QString& method)
{
    // On a problem the whole reply is replaced, so an error with unfit details loses its own code
    // and message too.
    const QVariant& carried = reply.isError() ? reply.errorDetails : reply.value;
    const QString problem = channelValueError(carried);
    if (problem.isEmpty())
        return reply;
    return MethodResult::error(QStringLiteral("codec_error"),
        QStringLiteral("Antwort auf %1 nicht kodierbar: %2").arg(callName(channel, method), problem));
}

} // namespace

// A call waiting for its turn on the event loop.
struct Messenger::Pending {
    std::coroutine_handle<> handle;
    bool cancelled = false;
};

// Suspends a call until its turn comes on the event loop; resumes false when the messenger went
// first (or is going), true otherwise.
class Messenger::Turn {
public:
    explicit Turn(Messenger& owner)
        : m_owner(owner)
    {
    }
    bool await_ready() const noexcept
    {
        // Without an event loop there is no later turn: deliver now.
        return m_owner.m_closing || QCoreApplication::instance() == nullptr;
    }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_call->handle = handle;
        m_owner.m_pending.append(m_call);
        QMetaObject::invokeMethod(
            &m_owner, [owner = &m_owner, call = m_call] { owner->runTurn(call); }, Qt::QueuedConnection);
    }
    bool await_resume() const noexcept { return !m_owner.m_closing && !m_call->cancelled; }

private:
    Messenger& m_owner;
    std::shared_ptr<Pending> m_call = std::make_shared<Pending>();
};

Messenger::Messenger(QObject* parent)
    : QObject(parent)
{
}

Messenger::~Messenger()
{
    // Set before any caller resumes: a caller that sends again is then answered at once instead of
    // adding to m_pending, so the loop below can end.
    m_closing = true;
    // Cleared before the waiting callers resume, so a call they send on the peer finds no
    // receiver.
    if (m_peer && m_peer->m_peer == this)
        m_peer->m_peer = nullptr;
    // Answer every waiting call now; its queued turn goes with this object.
    while (!m_pending.isEmpty()) {
        const std::shared_ptr<Pending> call = m_pending.takeFirst();
        call->cancelled = true;
        call->handle.resume();
    }
}

void Messenger::runTurn(const std::shared_ptr<Pending>& call)
{
    // Removal decides who resumes: a call no longer in the list has been resumed already, and its
    // handle must not be used twice.
    if (m_pending.removeOne(call))
        call->handle.resume();
}

void Messenger::link(Messenger& a, Messenger& b)
{
    // A former partner loses its pointer but keeps m_linked: if a was joined to c, c now answers
    // not implemented rather than using its own handlers.
    for (Messenger* end : { &a, &b }) {
        if (end->m_peer && end->m_peer->m_peer == end)
            end->m_peer->m_peer = nullptr;
    }
    a.m_peer = &b;
    b.m_peer = &a;
    a.m_linked = b.m_linked = true;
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

Messenger* Messenger::receiver() const
{
    // m_linked decides, not m_peer, so a lost peer yields null instead of a fallback to this
    // messenger's own handlers.
    if (m_linked)
        return m_peer;
    return const_cast<Messenger*>(this);
}

QCoro::Task<MethodResult> Messenger::send(QString channel, QString method, QVariant arguments)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_closing)
        co_return MethodResult::notImplemented();
    const QString problem = channelValueError(arguments);
    if (!problem.isEmpty()) {
        co_return MethodResult::error(QStringLiteral("codec_error"),
            QStringLiteral("Argument fuer %1 nicht kodierbar: %2").arg(callName(channel, method), problem));
    }
    // The receiver is fixed here, so linking again while the call waits does not redirect it.
    co_return co_await deliver(receiver(), std::move(channel), std::move(method), std::move(arguments));
}

void Messenger::send(QString channel, QString method, QVariant arguments, QObject* context,
    std::function<void(const MethodResult&)> onReply)
{
    Q_ASSERT(context);
    QCoro::connect(send(std::move(channel), std::move(method), std::move(arguments)), context,
        [onReply = std::move(onReply)](const MethodResult& reply) {
            if (onReply)
                onReply(reply);
        });
}

QCoro::Task<MethodResult> Messenger::deliver(
    QPointer<Messenger> receiver, QString channel, QString method, QVariant arguments)
{
    // After the turn this messenger may be gone: only the receiver is used from here on.
    Turn waiting(*this);
    const bool turn = co_await waiting;
    if (!turn || !receiver)
        co_return MethodResult::notImplemented();
    // Copy the handler: it may unregister itself (or its messenger may go) while it runs.
    const MethodHandler handler = receiver->m_handlers.value(channel);
    if (!handler)
        co_return MethodResult::notImplemented();

    QString failure;
    try {
        // The method is copied because the reply check and the error text still need it. An
        // exception from the handler, even one thrown after it suspended, is rethrown here by
        // co_await.
        MethodResult reply = co_await handler(method, std::move(arguments));
        co_return checkedReply(std::move(reply), channel, method);
    } catch (const std::exception& exception) {
        failure = QString::fromUtf8(exception.what());
    } catch (...) {
        failure = QStringLiteral("unbekannte Ausnahme");
    }
    co_return MethodResult::error(QStringLiteral("handler_exception"),
        QStringLiteral("Ausnahme im Handler von %1: %2").arg(callName(channel, method), failure));
}

} // namespace mebrix::embedding
