#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <coroutine>
#include <functional>
#include <memory>

namespace mebrix::transport {

// Suspends a coroutine until a condition on a QObject holds, re-checked whenever the object emits
// its change signal. The coroutine resumes from the event loop (never inside the emitter's stack),
// also when the deadline passes or the object is destroyed, so a waiter is never left hanging.
class ConditionWait {
public:
    enum class Outcome { Ready, TimedOut, Gone };

    template <typename Source>
    ConditionWait(
        Source* source, void (Source::*changed)(), std::function<bool()> ready, QDeadlineTimer deadline)
        : m_source(source)
        , m_ready(std::move(ready))
        , m_deadline(deadline)
        , m_connect([source, changed](QObject* context, std::function<void()> onChange) {
            QObject::connect(source, changed, context, std::move(onChange));
        })
    {
    }
    // Moved only before it suspends (await_transform may take it by value).
    ConditionWait(ConditionWait&&) = default;
    ConditionWait(const ConditionWait&) = delete;
    ConditionWait& operator=(const ConditionWait&) = delete;

    bool await_ready()
    {
        if (!m_source) {
            m_outcome = Outcome::Gone;
            return true;
        }
        if (m_ready()) {
            m_outcome = Outcome::Ready;
            return true;
        }
        if (m_deadline.hasExpired()) {
            m_outcome = Outcome::TimedOut;
            return true;
        }
        return false;
    }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_handle = handle;
        m_context = std::make_unique<QObject>();
        m_connect(m_context.get(), [this] {
            if (m_source && m_ready())
                finish(Outcome::Ready);
        });
        QObject::connect(
            m_source.data(), &QObject::destroyed, m_context.get(), [this] { finish(Outcome::Gone); });
        if (!m_deadline.isForever()) {
            auto* timer = new QTimer(m_context.get());
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer, &QTimer::timeout, m_context.get(), [this] { finish(Outcome::TimedOut); });
            timer->start(std::max<qint64>(0, m_deadline.remainingTime()));
        }
    }

    Outcome await_resume() const { return m_outcome; }

private:
    void finish(Outcome outcome)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_outcome = outcome;
        if (m_source)
            QObject::disconnect(m_source.data(), nullptr, m_context.get(), nullptr);
        const auto handle = m_handle;
        QMetaObject::invokeMethod(
            m_context.get(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }

    QPointer<QObject> m_source;
    std::function<bool()> m_ready;
    QDeadlineTimer m_deadline;
    std::function<void(QObject*, std::function<void()>)> m_connect;
    std::unique_ptr<QObject> m_context;
    std::coroutine_handle<> m_handle;
    Outcome m_outcome = Outcome::Ready;
    bool m_finished = false;
};

} // namespace mebrix::transport
