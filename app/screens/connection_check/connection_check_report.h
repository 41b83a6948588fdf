#pragma once

#include "connection_check/connection_check.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace mebrix::widgets {
class FrameTicker;
}

namespace mebrix::screens {

// The mark in front of a report row.
enum class ReportIcon { spinner, check, error, shieldWarning, minusCircle, minus };

ReportIcon reportIconFor(const connection_check::StageOutcome& outcome);
// The theme colour of an outcome's mark and message.
QColor reportColorFor(const connection_check::StageOutcome& outcome);

// The connection check's outcomes, one row each: a mark, the stage's title and the message.
// Texts follow the active language, colours the current theme; everything is plain text.
class ConnectionCheckReport final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConnectionCheckReport)
public:
    explicit ConnectionCheckReport(QWidget* parent = nullptr);

    void setOutcomes(const connection_check::ConnectionReport& outcomes);
    const connection_check::ConnectionReport& outcomes() const { return m_outcomes; }

    int rowCount() const { return int(m_rows.size()); }
    QWidget* row(int index) const { return m_rows.at(index).widget; }
    QLabel* titleLabel(int index) const { return m_rows.at(index).title; }
    QLabel* messageLabel(int index) const { return m_rows.at(index).message; }
    ReportIcon icon(int index) const;
    // Whether a running row's spinner turns (shown and motion allowed).
    bool isSpinning() const;

    static constexpr int iconPixels = 20;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Row {
        QWidget* widget = nullptr;
        QWidget* mark = nullptr;
        QLabel* title = nullptr;
        QLabel* message = nullptr;
    };

    void rebuildRows();
    void refresh();
    void refreshTicker();

    connection_check::ConnectionReport m_outcomes;
    QList<Row> m_rows;
    QVBoxLayout* m_layout;
    widgets::FrameTicker* m_ticker;

    friend class ReportMark;
};

} // namespace mebrix::screens
