/*
 * Condenses request outcomes into one reachable flag. Two failures in a row clear it and a single
 * success restores it. While it is clear and a knock is installed, a repeating timer runs that
 * knock.
 */
#include "status/reachability.h"

namespace mebrix::status {

Reachability::Reachability(QObject* parent)
    : QObject(parent)
{
}

Reachability::~Reachability() = default;

Reachability& Reachability::instance()
{
    static Reachability* theInstance = new Reachability; // lives as long as the process
    return *theInstance;
}

void Reachability::reportStatus(int status)
{
    if (status == 502 || status == 503 || status == 504)
        failure();
    else
        success();
}

void Reachability::success()
{
    m_failures = 0;
    if (m_reachable)
        return;
    m_reachable = true;
    m_retryTimer.reset();
    Q_EMIT reachableChanged(true);
}

void Reachability::failure()
{
    ++m_failures;
    // The first failure only counts; the second flips the state, and a third returns here, so one
    // outage signals once.
    if (!m_reachable || m_failures < 2)
        return;
    m_reachable = false;
    if (m_knock && !m_retryTimer)
        startRetryTimer();
    Q_EMIT reachableChanged(false);
}

void Reachability::setKnockRoutine(std::function<void()> knock)
{
    m_knock = std::move(knock);
    // Covers a knock installed during an outage, when failure() had none to start a timer for.
    if (m_knock && !m_reachable && !m_retryTimer)
        startRetryTimer();
}

void Reachability::clearKnockRoutine()
{
    m_knock = nullptr;
    m_retryTimer.reset();
}

void Reachability::resetForTesting()
{
    m_knock = nullptr;
    m_retryTimer.reset();
    m_failures = 0;
    if (!m_reachable) {
        m_reachable = true;
        Q_EMIT reachableChanged(true);
    }
}

void Reachability::startRetryTimer()
{
    m_retryTimer = std::make_unique<QTimer>();
    // The interval is read only here, so a later change waits for the next timer.
    m_retryTimer->setInterval(m_knockInterval);
    connect(m_retryTimer.get(), &QTimer::timeout, this, [this] {
        if (m_knock)
            m_knock();
    });
    m_retryTimer->start();
}

} // namespace mebrix::status
