#pragma once

#include <QSlider>
#include <QWidget>
#include <chrono>
#include <optional>

class QLabel;
class QToolButton;

namespace mebrix::widgets {

// A playback time: minutes and seconds below one hour ("04:07"), hours, minutes and seconds from
// one hour on ("1:02:03"). Also the start time of transcript rows.
QString formatPlaybackTime(std::chrono::milliseconds time);

// The seek track of the player bar: a slider (so assistive technology and the keyboard see a
// slider) whose pointer input is a drag that commits on release. With zero duration it ignores
// input.
class SeekTrack final : public QSlider {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SeekTrack)

public:
    explicit SeekTrack(QWidget* parent = nullptr);

    void setDuration(std::chrono::milliseconds duration);
    void setPosition(std::chrono::milliseconds position);
    std::chrono::milliseconds duration() const { return m_duration; }
    bool seekable() const { return m_duration.count() > 0; }
    // The fraction under the pointer while a drag runs.
    std::optional<double> draggedFraction() const { return m_drag; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void dragChanged(std::optional<std::chrono::milliseconds> position);
    void seekRequested(std::chrono::milliseconds position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    double fractionAt(double x) const;
    void setDrag(std::optional<double> fraction);
    void commit(std::chrono::milliseconds position);

    std::chrono::milliseconds m_duration { 0 };
    std::chrono::milliseconds m_position { 0 };
    std::optional<double> m_drag;
};

// The player bar of the meeting screen (40 high): play/pause, position, seek track, duration.
// It only shows and asks; the screen owns the player and feeds the bar.
class AudioPlayerBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioPlayerBar)

public:
    explicit AudioPlayerBar(QWidget* parent = nullptr);

    void setPosition(std::chrono::milliseconds position);
    void setDuration(std::chrono::milliseconds duration);
    void setPlaying(bool playing);
    // Whether the track offers seeking at all (besides a known duration).
    void setSeekEnabled(bool enabled);

    bool isPlaying() const { return m_playing; }
    QToolButton* playButton() const { return m_button; }
    SeekTrack* track() const { return m_track; }
    QString shownPosition() const;
    QString shownDuration() const;

Q_SIGNALS:
    void toggleRequested();
    void seekRequested(std::chrono::milliseconds position);

private:
    void retranslate();
    void restyle();
    void showPosition();

    QToolButton* m_button;
    QLabel* m_positionLabel;
    SeekTrack* m_track;
    QLabel* m_durationLabel;
    std::chrono::milliseconds m_position { 0 };
    std::chrono::milliseconds m_duration { 0 };
    std::optional<std::chrono::milliseconds> m_dragged;
    bool m_playing = false;
    bool m_seekEnabled = true;
};

} // namespace mebrix::widgets
