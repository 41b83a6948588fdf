#include "embedding/messenger.h"

#include "embedding/channel_codec.h"

#include <QCoreApplication>
#include <QThread>
#include <coroutine>
#include <exception>

namespace mebrix::embedding {
namespace {

// Resumes the awaiting coroutine from the event loop, after the current event is done.
struct NextTurn {
    bool await_ready() const noexcept { return QCoreApplication::instance() == nullptr; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept { }
};

QString callName(const QString& channel, const QString& method)
{
    return channel + u'#' + method;
}

MethodResult checkedReply(MethodResult reply, const QString& channel, const QString& method)
{
    const QVariant& carried = reply.isError() ? reply.errorDetails : reply.value;
    const QString problem = channelValueError(carried);
    if (problem.isEmpty())
        return reply;
    return MethodResult::error(QStringLiteral("codec_error"),
        QStringLiteral("Antwort auf %1 nicht kodierbar: %2").arg(callName(channel, method), problem));
}

} // namespace

Messenger::Messenger(QObject* parent)
    : QObject(parent)
{
}

Messenger::~Messenger()
{
    if (m_peer && m_peer->m_peer == this)
        m_peer->m_peer = nullptr;
}

void Messenger::link(Messenger& a, Messenger& b)
{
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
    if (m_linked)
        return m_peer;
    return const_cast<Messenger*>(this);
}

QCoro::Task<MethodResult> Messenger::send(QString channel, QString method, QVariant arguments)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const QString problem = channelValueError(arguments);
    if (!problem.isEmpty()) {
        co_return MethodResult::error(QStringLiteral("codec_error"),
            QStringLiteral("Argument fuer %1 nicht kodierbar: %2").arg(callName(channel, method), problem));
    }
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
    co_await NextTurn {};
    if (!receiver)
        co_return MethodResult::notImplemented();
    // Copy the handler: it may unregister itself (or its messenger may go) while it runs.
    const MethodHandler handler = receiver->m_handlers.value(channel);
    if (!handler)
        co_return MethodResult::notImplemented();

    QString failure;
    try {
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
