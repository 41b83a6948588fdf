#pragma once

#include "transport/pinned_connection.h"

#include <QObject>
#include <functional>
#include <memory>

class QWidget;

namespace mebrix::summary {
class JobWatch;
}

namespace mebrix::screens {

// The one summary job watch of the shell, for every list and detail below it. The watch is made
// on first use, so a shell that never shows content never polls.
class JobWatchScope final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JobWatchScope)
public:
    struct Hooks {
        std::function<void(const QString& meetingId)> runFinished;
        std::function<void()> reloadMeetings;
    };

    JobWatchScope(QWidget* root, transport::PinnedConnection connection, Hooks hooks);
    ~JobWatchScope() override;

    // The watch of the nearest scope around `context` (made now if needed), or null outside one.
    static summary::JobWatch* maybeOf(const QWidget* context);

    summary::JobWatch* watch();
    // Stops polling for good; later maybeOf calls still return the stopped watch.
    void dispose();

Q_SIGNALS:
    // The watch exists now: lists made before it connect to it.
    void watchCreated(summary::JobWatch* watch);

private:
    transport::PinnedConnection m_connection;
    Hooks m_hooks;
    std::unique_ptr<summary::JobWatch> m_watch;
};

} // namespace mebrix::screens
