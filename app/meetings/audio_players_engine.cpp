/*
 * Plays one local recording through a media player and its sound output, and passes the player's
 * signals on with times in milliseconds. load() sets the file, then play(), pause() and seek()
 * steer it. A null m_player marks the engine as disposed: from then on the controls do nothing and
 * both times read 0.
 */
#include "meetings/audio_players_engine.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

namespace mebrix::meetings {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

AudioPlayersEngine::AudioPlayersEngine(QObject* parent)
    : QObject(parent)
    , m_player(std::make_unique<QMediaPlayer>())
    , m_output(std::make_unique<QAudioOutput>())
{
    m_player->setAudioOutput(m_output.get());
    connect(m_player.get(), &QMediaPlayer::positionChanged, this,
        [this](qint64 position) { Q_EMIT positionChanged(milliseconds(position)); });
    connect(m_player.get(), &QMediaPlayer::durationChanged, this,
        [this](qint64 duration) { Q_EMIT durationChanged(milliseconds(duration)); });
    connect(
        m_player.get(), &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
            const bool playing = state == QMediaPlayer::PlayingState;
            // Filters changes that do not affect playing: going from paused to stopped emits
            // nothing.
            if (playing != m_playing) {
                m_playing = playing;
                Q_EMIT playingChanged(playing);
            }
        });
    connect(
        m_player.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            // The end is taken from the media status, because a stopped state alone would also
            // follow from stop().
            if (status == QMediaPlayer::EndOfMedia)
                Q_EMIT completed();
        });
    connect(
        m_player.get(), &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
            // A file that cannot be played must not leave the bar showing "Pause".
            m_player->stop();
            Q_EMIT failed(u"Der Ton liess sich nicht abspielen: "_s + text);
        });
}

AudioPlayersEngine::~AudioPlayersEngine()
{
    dispose();
}

void AudioPlayersEngine::load(const QString& path)
{
    if (m_player)
        m_player->setSource(QUrl::fromLocalFile(path));
}

void AudioPlayersEngine::play()
{
    if (m_player)
        m_player->play();
}

void AudioPlayersEngine::pause()
{
    if (m_player)
        m_player->pause();
}

void AudioPlayersEngine::seek(milliseconds position)
{
    // Negative positions become 0, so skipping back 10 seconds from second 4 lands at the start.
    if (m_player)
        m_player->setPosition(std::max<qint64>(0, position.count()));
}

void AudioPlayersEngine::dispose()
{
    // Makes a second call harmless, such as the destructor's after an explicit dispose().
    if (!m_player)
        return;
    // No signal of a player that is going away reaches the screen.
    m_player->disconnect(this);
    m_player->stop();
    // An empty source makes the player let go of the current file.
    m_player->setSource(QUrl());
    // The player goes before the output it was given; the members' own destruction would run the
    // other way round, as m_output is declared last.
    m_player.reset();
    m_output.reset();
    m_playing = false;
}

milliseconds AudioPlayersEngine::position() const
{
    return milliseconds(m_player ? m_player->position() : 0);
}

milliseconds AudioPlayersEngine::duration() const
{
    return milliseconds(m_player ? m_player->duration() : 0);
}

} // namespace mebrix::meetings
