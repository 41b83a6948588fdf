#pragma once

#include "recording/kept_recordings.h"
#include "transport/pinned_connection.h"

#include <QObject>
#include <QTimer>
#include <chrono>

namespace mebrix::recording {

// Deletes local copies once the appliance proves it holds them, without waiting for the next
// start: the proof (the meeting's audio artifact) usually comes only after the appliance has
// processed a recording or an upload. Sweeps at once, then again while any copy waits for its
// proof: first after kFirstRetry, each wait twice the last, at most kLongestRetry; a change of the
// folder (a recording ended, an upload was accepted) starts again from kFirstRetry.
class KeptCopySweeper final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeptCopySweeper)
public:
    static constexpr std::chrono::milliseconds kFirstRetry { 15000 };
    static constexpr std::chrono::milliseconds kLongestRetry { 10 * 60 * 1000 };

    KeptCopySweeper(transport::PinnedConnection connection, KeptRecordings store, QObject* parent = nullptr);

    // Whether a retry is scheduled (some copy waits for its proof).
    bool isWaiting() const { return m_timer.isActive(); }
    std::chrono::milliseconds nextWait() const { return m_wait; }

private:
    QCoro::Task<> sweep();
    void scheduleIfWaiting();

    transport::PinnedConnection m_connection;
    KeptRecordings m_store;
    QTimer m_timer;
    std::chrono::milliseconds m_wait = kFirstRetry;
    bool m_sweeping = false;
};

} // namespace mebrix::recording
