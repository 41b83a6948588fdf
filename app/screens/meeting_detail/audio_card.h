#pragma once

#include "meetings/audio_download.h"

#include <QWidget>
#include <chrono>

class QLabel;
class QProgressBar;
class QStackedWidget;

namespace mebrix::widgets {
class AudioPlayerBar;
}

namespace mebrix::screens {

// The recording of the meeting: a placeholder while loading, a note when there is none, the
// download with its percentage, then the player bar (with the artifact's version below it when
// the recording was made again).
class AudioCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioCard)
public:
    enum class State { loading, none, downloading, ready };

    explicit AudioCard(QWidget* parent = nullptr);

    void showLoading();
    void showNone();
    void showProgress(const meetings::AudioDownloadProgress& progress);
    void showPlayer(int version);
    State state() const { return m_state; }

    widgets::AudioPlayerBar* player() const { return m_player; }
    QLabel* downloadLabel() const { return m_downloadLabel; }
    QProgressBar* downloadBar() const { return m_bar; }
    QLabel* versionLabel() const { return m_version; }
    QLabel* noneLabel() const { return m_none; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();
    void restyle();
    State m_state = State::loading;
    meetings::AudioDownloadProgress m_progress;
    QStackedWidget* m_stack;
    QWidget* m_placeholder;
    QLabel* m_none;
    QWidget* m_download;
    QLabel* m_downloadLabel;
    QProgressBar* m_bar;
    widgets::AudioPlayerBar* m_player;
    QLabel* m_version;
    int m_versionNumber = 1;
};

} // namespace mebrix::screens
