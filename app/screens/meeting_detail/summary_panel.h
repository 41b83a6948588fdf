#pragma once

#include "summary/session_jobs.h"
#include "summary/summary_client.h"
#include "summary/summary_result.h"
#include "summary/summary_view.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace mebrix::controls {
class AppButton;
}

namespace mebrix::summary {
class JobWatch;
}

namespace mebrix::screens {

class ReachabilityWatch;

// The AI summary of one meeting: its text, decisions and tasks (with citations that jump into the
// transcript), what is still being written, failed parts with their retry, and the buttons that
// start or redo a run.
class SummaryPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SummaryPanel)
public:
    // Shows the options dialog and gives the choice (tests give their own).
    using OptionsPicker = std::function<QCoro::Task<std::optional<summary::SummaryOptions>>(
        QWidget* parent, summary::ModelCatalog catalog)>;

    SummaryPanel(transport::PinnedConnection connection, QString meetingId, summary::JobWatch* watch,
        QWidget* parent = nullptr);
    ~SummaryPanel() override;

    static constexpr int kHeadingRowHeight = 40;

    // The latest transcript artifact and the number of its fragments (citations are checked
    // against it).
    void setTranscript(std::optional<QString> artifactId, int fragmentCount);
    void setOptionsPicker(OptionsPicker picker) { m_pickOptions = std::move(picker); }

    const std::optional<summary::SummaryResult>& result() const { return m_result; }
    const summary::SummaryView& view() const { return m_view; }
    bool isFirstLoadRunning() const { return m_loading && m_firstLoad; }
    bool isQueuing() const { return m_queuing; }
    controls::AppButton* summariseButton() const { return m_summarise; }
    QToolButton* rerunButton() const { return m_rerun; }
    QLabel* errorNote() const { return m_errorNote; }
    QLabel* staleHint() const { return m_stale; }
    QWidget* body() const { return m_body; }
    QScrollArea* scrollArea() const { return m_scroll; }

    // Loads the stored summary again.
    QCoro::Task<> loadSummary();
    // Starts a run of these parts (all when empty) after the options dialog.
    QCoro::Task<> queue(QStringList parts);
    QCoro::Task<> retry(QString jobId);

Q_SIGNALS:
    void jumpToSegment(int index);
    void summaryLoaded();

private:
    void watchChanged();
    void rebuild();
    void rebuildBody();
    void retranslate();
    void addInsightSection(const QString& heading, summary::SummaryPart part,
        const QList<summary::Insight>& rows, const QString& kind, const QString& workingText, bool tasks);
    QWidget* insightRow(const summary::Insight& insight, bool task);
    QWidget* failureCard(const QString& kind);
    QWidget* textLine(const QString& text, bool muted);
    summary::SessionJobs jobs() const;
    bool mayCreate() const;

    transport::PinnedConnection m_connection;
    summary::SummaryClient m_client;
    QString m_meetingId;
    QPointer<summary::JobWatch> m_watch;
    std::optional<QString> m_transcriptId;
    int m_fragmentCount = 0;
    OptionsPicker m_pickOptions;

    std::optional<summary::SummaryResult> m_result;
    std::exception_ptr m_error;
    summary::SummaryView m_view;
    QSet<QString> m_running;
    bool m_wasBusy = false;
    bool m_loading = false;
    bool m_firstLoad = true;
    bool m_queuing = false;

    QLabel* m_heading;
    controls::AppButton* m_summarise;
    QToolButton* m_rerun;
    QLabel* m_errorNote;
    QLabel* m_stale;
    QScrollArea* m_scroll;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    ReachabilityWatch* m_reachability;
};

} // namespace mebrix::screens
