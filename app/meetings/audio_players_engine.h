#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace mebrix::meetings {

// The meeting screen's player of a downloaded recording, over the platform's media player. One
// per screen; dispose() (or destruction) releases the player and its sound output.
class AudioPlayersEngine final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioPlayersEngine)

public:
    explicit AudioPlayersEngine(QObject* parent = nullptr);
    ~AudioPlayersEngine() override;

    // The local file as source; playback starts with play().
    void load(const QString& path);
    // Resumes from the current position.
    void play();
    void pause();
    void seek(std::chrono::milliseconds position);
    void dispose();

    std::chrono::milliseconds position() const;
    std::chrono::milliseconds duration() const;
    bool isPlaying() const { return m_playing; }
    bool isDisposed() const { return !m_player; }

Q_SIGNALS:
    void positionChanged(std::chrono::milliseconds position);
    void durationChanged(std::chrono::milliseconds duration);
    // True exactly while the player's state is playing.
    void playingChanged(bool playing);
    // Playback reached the end of the recording.
    void completed();
    // The file could not be played (German developer text).
    void failed(const QString& message);

private:
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_output;
    bool m_playing = false;
};

} // namespace mebrix::meetings
