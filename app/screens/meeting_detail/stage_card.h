#pragma once

#include "meetings/meeting.h"

#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;

namespace mebrix::screens {

// What the processing card says about a meeting the device works on.
struct StageCardContent {
    QString headline;
    std::optional<QString> progressLine; // while transcribing with progress
    std::optional<double> fraction;
    QString lastLine;
    bool failed = false;
    friend bool operator==(const StageCardContent&, const StageCardContent&) = default;
};

// Failures of the summary jobs: the summary panel shows them, not the processing card.
bool isSummaryJobCode(const QString& code);

// None when no card shows: no stage, a summary job failure, or this meeting records live.
// `runningParts`: the summary parts the job watch reports running.
std::optional<StageCardContent> stageCardContent(
    const meetings::Meeting& meeting, const QSet<QString>& runningParts, bool recordingLive = false);

class StageCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StageCard)
public:
    explicit StageCard(QWidget* parent = nullptr);
    void setContent(const StageCardContent& content);
    QLabel* headline() const { return m_headline; }
    QLabel* progressLine() const { return m_progress; }
    QProgressBar* progressBar() const { return m_bar; }
    QLabel* lastLine() const { return m_last; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();
    QLabel* m_icon;
    QLabel* m_headline;
    QLabel* m_progress;
    QProgressBar* m_bar;
    QLabel* m_last;
    StageCardContent m_content;
};

} // namespace mebrix::screens
