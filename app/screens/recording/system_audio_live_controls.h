#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace mebrix::system_audio {
class HybridMicCapture;
}

namespace mebrix::screens {

// One source's level: its name in a fixed column and a thin bar filled to four times the level.
// Inactive meters stay empty and greyed.
class LevelMeter final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LevelMeter)
public:
    static constexpr int labelWidth = 88;
    static constexpr int barHeight = 6;

    explicit LevelMeter(QWidget* parent = nullptr);

    void set(const QString& label, double level, bool active);
    QLabel* label() const { return m_label; }
    // The bar's filled share, 0..1 (0 while inactive).
    double fill() const { return m_fill; }
    bool isActive() const { return m_active; }

private:
    class Bar;
    QLabel* m_label;
    Bar* m_bar;
    double m_fill = 0;
    bool m_active = false;
};

// What the live bar shows of a hybrid recording, rebuilt on every revision of the capture: whether
// the computer's audio is recorded too, the microphone and system levels, the mode, and the note
// while paused.
class SystemAudioLiveControls final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemAudioLiveControls)
public:
    explicit SystemAudioLiveControls(QWidget* parent = nullptr);

    // Hidden without a capture.
    void setCapture(system_audio::HybridMicCapture* capture);

    QLabel* statusLine() const { return m_status; }
    LevelMeter* microphoneMeter() const { return m_microphone; }
    LevelMeter* systemMeter() const { return m_system; }
    QLabel* modeLabel() const { return m_mode; }
    QLabel* pausedNote() const { return m_paused; }

    void rebuild();

private:
    QPointer<system_audio::HybridMicCapture> m_capture;
    QMetaObject::Connection m_watch;
    QLabel* m_status;
    LevelMeter* m_microphone;
    LevelMeter* m_system;
    QLabel* m_mode;
    QLabel* m_paused;
};

} // namespace mebrix::screens
