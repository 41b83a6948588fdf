#pragma once

#include <QWidget>

class QLabel;

namespace mebrix::recording {
class RecordingSession;
}

namespace mebrix::screens {

class LiveRecordingBar;
class LiveTranscriptView;

// What the meeting screen shows of the meeting being recorded: the live bar, then the heading
// "Transcript" over the growing transcript.
class LiveRecordingView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveRecordingView)
public:
    explicit LiveRecordingView(recording::RecordingSession* session, QWidget* parent = nullptr);

    LiveRecordingBar* bar() const { return m_bar; }
    LiveTranscriptView* transcript() const { return m_transcript; }
    QLabel* heading() const { return m_heading; }

private:
    LiveRecordingBar* m_bar;
    QLabel* m_heading;
    LiveTranscriptView* m_transcript;
};

} // namespace mebrix::screens
