#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace mebrix::widgets {

// Frame ticks for a self-animating widget. Runs only while the owner wants motion (it is shown)
// and the desktop does not ask for reduced motion; stops at once when either changes.
class FrameTicker final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FrameTicker)
public:
    explicit FrameTicker(QObject* parent = nullptr);

    // The owner wants frames (typically: while visible).
    void setWanted(bool wanted);
    bool isRunning() const { return m_timer.isActive(); }
    // Milliseconds of motion since the ticker first ran (it does not advance while stopped).
    double elapsedMs() const { return m_elapsedMs; }

Q_SIGNALS:
    // `dt`: seconds since the previous tick, at most 0.05.
    void tick(double dt);
    // Motion became disallowed (or allowed): the owner rests or resumes.
    void motionAllowedChanged(bool allowed);

private:
    void update();
    void onTimeout();

    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    double m_elapsedMs = 0;
    bool m_wanted = false;
};

} // namespace mebrix::widgets
