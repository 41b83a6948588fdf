/*
 * Turns a list of stage outcomes into rows with a painted mark, a title and a message.
 * setOutcomes() stores the outcomes, rebuilds the widgets only when their number changed, and then
 * rewrites texts, colours and accessible names in place. The marks keep no outcome of their own:
 * they look it up by index when they paint, so the rows and the outcomes must have the same
 * length. One shared ticker turns the running marks.
 */
#include "screens/connection_check/connection_check_report.h"

#include "connection_check/connection_check_texts.h"
#include "controls/busy_spinner.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"
#include "widgets/frame_ticker.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

using namespace Qt::StringLiterals;
using mebrix::connection_check::CheckProblem;
using mebrix::connection_check::StageOutcome;
using mebrix::connection_check::StageState;

namespace mebrix::screens {

namespace {

// Draws in a space of 24 by 24 units that the caller scales to the widget: at 20 px the factor is
// 20/24, so the 1.8 unit pen comes out 1.5 px wide.
void drawMark(QPainter& p, ReportIcon icon, const QColor& color)
{
    const QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    // The spinner is a pixmap that paintEvent() draws before it would get here; the case only
    // keeps the switch complete.
    case ReportIcon::spinner:
        break;
    case ReportIcon::check:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(7.8, 12.4), QPointF(10.8, 15.2));
        p.drawLine(QPointF(10.8, 15.2), QPointF(16.4, 9.2));
        break;
    case ReportIcon::error:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(8.8, 8.8), QPointF(15.2, 15.2));
        p.drawLine(QPointF(15.2, 8.8), QPointF(8.8, 15.2));
        break;
    // The path starts at the top point, runs down the right side to the tip at y = 21.2 and comes
    // back up the left side mirrored around x = 12; closing it draws the last top edge.
    case ReportIcon::shieldWarning: {
        QPainterPath shield;
        shield.moveTo(12, 2.8);
        shield.lineTo(19.6, 5.8);
        shield.cubicTo(19.6, 13, 17, 18, 12, 21.2);
        shield.cubicTo(7, 18, 4.4, 13, 4.4, 5.8);
        shield.closeSubpath();
        p.drawPath(shield);
        p.drawLine(QPointF(12, 8.2), QPointF(12, 12.8));
        // The dot is filled without a pen, so its radius stays 1.2; the stroke would add another
        // 0.9 around it.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 16), 1.2, 1.2);
        break;
    }
    case ReportIcon::minusCircle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        break;
    case ReportIcon::minus:
        p.drawLine(QPointF(7, 12), QPointF(17, 12));
        break;
    }
}

} // namespace

// The painted mark of one row; a running row turns the shared spinner.
class ReportMark final : public QWidget {
public:
    ReportMark(const ConnectionCheckReport& report, int index, QWidget* parent)
        : QWidget(parent)
        , m_report(report)
        , m_index(index)
    {
        setFixedSize(ConnectionCheckReport::iconPixels, ConnectionCheckReport::iconPixels);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const StageOutcome& outcome = m_report.m_outcomes.at(m_index);
        const ReportIcon icon = reportIconFor(outcome);
        const QColor color = reportColorFor(outcome);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (icon == ReportIcon::spinner) {
            // The angle follows the elapsed time instead of a step per frame, so dropped frames do
            // not slow the turn and all running marks stay in phase. fmod keeps it below a full
            // turn: 365 degrees become 5.
            const qreal angle
                = std::fmod(m_report.m_ticker->elapsedMs() * controls::kSpinnerDegreesPerMs, 360.0);
            p.drawPixmap(0, 0, controls::busySpinnerFrame(width(), devicePixelRatioF(), color, angle));
            return;
        }
        p.scale(width() / 24.0, height() / 24.0);
        drawMark(p, icon, color);
    }

private:
    // The mark sits inside one of the report's rows and reads through this reference on each
    // paint, so a changed outcome needs just an update(), not a new widget.
    const ConnectionCheckReport& m_report;
    int m_index;
};

ReportIcon reportIconFor(const StageOutcome& outcome)
{
    switch (outcome.state) {
    case StageState::running:
        return ReportIcon::spinner;
    case StageState::ok:
        return ReportIcon::check;
    case StageState::failed:
        return outcome.problem == CheckProblem::fingerprintMismatch ? ReportIcon::shieldWarning
                                                                    : ReportIcon::error;
    case StageState::unsupported:
        return ReportIcon::minusCircle;
    case StageState::skipped:
        return ReportIcon::minus;
    }
    // Each case returns, so only a state the switch does not list gets here. Without a default
    // label the compiler can warn when a new state is left out.
    return ReportIcon::minus;
}

QColor reportColorFor(const StageOutcome& outcome)
{
    const theme::MebrixColors& colors = theme::colors();
    switch (outcome.state) {
    case StageState::ok:
        return colors.success;
    case StageState::failed:
        // A changed certificate is the one finding that must not read like an ordinary failure.
        return outcome.problem == CheckProblem::fingerprintMismatch
            ? theme::mix(colors.error, colors.text, 0.35)
            : colors.error;
    case StageState::running:
        return colors.accent;
    case StageState::unsupported:
    case StageState::skipped:
        return colors.textMuted;
    }
    return colors.text;
}

ConnectionCheckReport::ConnectionCheckReport(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_ticker(new widgets::FrameTicker(this))
{
    setObjectName(u"connectionCheckReport"_s);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    // Extra height stays below the rows instead of pulling title and message apart.
    m_layout->addStretch(1);
    // A tick repaints the marks alone; texts and palettes are left to refresh().
    connect(m_ticker, &widgets::FrameTicker::tick, this, [this](double) {
        for (const Row& row : std::as_const(m_rows))
            row.mark->update();
    });
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &ConnectionCheckReport::refresh);
    // refresh() copies theme colours into the labels' palettes, so a new theme has to run it
    // again.
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this,
        &ConnectionCheckReport::refresh);
}

void ConnectionCheckReport::setOutcomes(const connection_check::ConnectionReport& outcomes)
{
    // Interim reports of the same length reuse the widgets; going from 4 to 5 outcomes deletes and
    // recreates all rows.
    const bool sameRows = outcomes.size() == m_outcomes.size();
    // From here until rebuildRows() has run, the rows may not match the outcomes: a mark left over
    // from a longer list would index past the end if it painted now.
    m_outcomes = outcomes;
    if (!sameRows)
        rebuildRows();
    refresh();
}

ReportIcon ConnectionCheckReport::icon(int index) const
{
    return reportIconFor(m_outcomes.at(index));
}

bool ConnectionCheckReport::isSpinning() const
{
    return m_ticker->isRunning();
}

void ConnectionCheckReport::rebuildRows()
{
    // Deleting the row's widget also deletes its mark, labels and inner layout and takes it out of
    // m_layout, so the pointers in Row are dead until the list is cleared.
    for (const Row& row : std::as_const(m_rows))
        delete row.widget;
    m_rows.clear();
    for (int i = 0; i < int(m_outcomes.size()); ++i) {
        Row row;
        row.widget = new QWidget(this);
        row.widget->setObjectName(u"connectionCheckRow"_s);
        row.mark = new ReportMark(*this, i, row.widget);
        row.title = new QLabel(row.widget);
        row.title->setTextFormat(Qt::PlainText);
        row.title->setFont(theme::MebrixTypography::font(theme::TextStyle::LabelLarge));
        row.message = new QLabel(row.widget);
        row.message->setTextFormat(Qt::PlainText);
        row.message->setWordWrap(true);
        row.message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row.message->setFont(theme::MebrixTypography::font(theme::TextStyle::BodyMedium));

        auto* texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(2);
        texts->addWidget(row.title);
        texts->addWidget(row.message);
        auto* line = new QHBoxLayout(row.widget);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        line->addWidget(row.mark, 0, Qt::AlignTop);
        line->addLayout(texts, 1);
        // The last item is the stretch from the constructor, so count() - 1 is the place just
        // above it: the first row goes in at 0, the second at 1.
        m_layout->insertWidget(m_layout->count() - 1, row.widget);
        m_rows.append(row);
    }
}

void ConnectionCheckReport::refresh()
{
    const l10n::L& texts = l10n::L::active();
    const theme::MebrixColors& colors = theme::colors();
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const StageOutcome& outcome = m_outcomes.at(i);
        const Row& row = m_rows.at(i);
        const QString title = connection_check::stageTitle(texts, outcome.stage);
        const QString message = connection_check::outcomeMessage(texts, outcome);
        const QString state = connection_check::stateName(texts, outcome);
        row.title->setText(title);
        row.message->setText(message);

        // A skipped stage mutes its title as well as its message, while a running one mutes only
        // the message and keeps the accent colour for its mark.
        QPalette titlePalette = row.title->palette();
        titlePalette.setColor(
            QPalette::WindowText, outcome.state == StageState::skipped ? colors.textMuted : colors.text);
        row.title->setPalette(titlePalette);
        QPalette messagePalette = row.message->palette();
        messagePalette.setColor(QPalette::WindowText,
            outcome.state == StageState::running ? colors.textMuted : reportColorFor(outcome));
        row.message->setPalette(messagePalette);

        // One spoken line per row: the stage, its state and the message.
        row.widget->setAccessibleName(title + u": "_s + state);
        row.widget->setAccessibleDescription(message);
        row.mark->setAccessibleName(state);
        row.mark->update();
    }
    refreshTicker();
}

// Runs after each refresh and also on show and hide, because visibility can change without new
// outcomes. A hidden report thus costs no frames, even while a stage is still running.
void ConnectionCheckReport::refreshTicker()
{
    bool running = false;
    for (const StageOutcome& outcome : std::as_const(m_outcomes))
        running = running || outcome.state == StageState::running;
    m_ticker->setWanted(running && isVisible());
}

void ConnectionCheckReport::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshTicker();
}

// When hide() leads here, isVisible() is already false, so the ticker stops.
void ConnectionCheckReport::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    refreshTicker();
}

} // namespace mebrix::screens
