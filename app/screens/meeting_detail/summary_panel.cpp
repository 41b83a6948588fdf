/*
 * Shows one meeting's summary with its decisions and tasks, and lets the user start, repeat or
 * retry the jobs behind them. Three inputs meet here: the result fetched by loadSummary(), the job
 * states from the shared JobWatch and the transcript passed to setTranscript(). Each change ends
 * in rebuild(), which derives m_view from all three and then recreates the body from it. The
 * requests run as coroutines, and each checks after waiting that the panel still exists before it
 * touches a member.
 */
#include "screens/meeting_detail/summary_panel.h"

#include "controls/app_button.h"
#include "friendly_errors/friendly_error.h"
#include "friendly_errors/job_error_message.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "rights/right_names.h"
#include "screens/meeting_detail/detail_icons.h"
#include "screens/meeting_detail/summary_options_dialog.h"
#include "screens/shell/reachability_scope.h"
#include "screens/shell/rights_scope.h"
#include "summary/job_watch.h"
#include "summary/summary_exception.h"
#include "summary/summary_parts.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using summary::SummaryPart;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

namespace {

// Plain text matters here because the labels show generated text: a "<" in it must appear as
// typed. The text can be selected by mouse; headings and bullets switch that off again.
QLabel* makeSummaryLabel(TextStyle style, QWidget* parent, bool muted = false)
{
    auto* label = new QLabel(parent);
    label->setFont(MebrixTypography::font(style));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (muted)
        label->setProperty("muted", true);
    return label;
}

// A card with a tinted border (failures of one part).
class FailureFrame final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Reads the colours on every paint. The half pixel inset keeps the border, 1 wide, inside the
    // widget.
    void paintEvent(QPaintEvent*) override
    {
        const auto& colors = theme::colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme::withOpacity(colors.error, 0.4), 1));
        painter.setBrush(theme::withOpacity(colors.error, 0.06));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

// Builds the fixed frame of heading, buttons, notes and scroll area; the body inside is filled by
// rebuildBody(). The watch may be null, in which case the panel works without job states.
SummaryPanel::SummaryPanel(
    transport::PinnedConnection connection, QString meetingId, summary::JobWatch* watch, QWidget* parent)
    : QWidget(parent)
    , m_connection(connection)
    , m_client(connection)
    , m_meetingId(std::move(meetingId))
    , m_watch(watch)
    , m_pickOptions([](QWidget* parent, summary::ModelCatalog catalog) {
        // queue() opens the options through this callable and does not name the dialog itself.
        return showSummaryOptionsDialog(parent, std::move(catalog));
    })
    , m_heading(makeSummaryLabel(TextStyle::TitleMedium, this))
    , m_summarise(new controls::AppButton(QString(), controls::AppButtonVariant::secondary, this))
    , m_rerun(new QToolButton(this))
    , m_errorNote(makeSummaryLabel(TextStyle::BodySmall, this))
    , m_stale(makeSummaryLabel(TextStyle::BodySmall, this, true))
    , m_scroll(new QScrollArea(this))
    , m_body(new QWidget)
    , m_bodyLayout(new QVBoxLayout(m_body))
    , m_reachability(new ReachabilityWatch(this, [this](bool) { rebuild(); }))
{
    setObjectName(u"summaryPanel"_s);
    m_heading->setTextInteractionFlags(Qt::NoTextInteraction);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    // Same height as the transcript's heading row, so both headings line up side by side.
    m_heading->setFixedHeight(kHeadingRowHeight);
    header->addWidget(m_heading, 1);
    header->addWidget(m_summarise);
    header->addWidget(m_rerun);
    layout->addLayout(header);
    // A click opens the menu at once, as the button has no action of its own. The style sheet
    // below removes the menu arrow so that only the icon shows.
    m_rerun->setPopupMode(QToolButton::InstantPopup);
    m_rerun->setAutoRaise(true);
    m_rerun->setFocusPolicy(Qt::StrongFocus);
    m_rerun->setFixedSize(32, 32);
    m_rerun->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0; }"_s);
    auto* menu = new QMenu(m_rerun);
    m_rerun->setMenu(menu);
    // The entries are made anew on each opening, so their labels follow the active language.
    // Without the clear() they would pile up.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        // Each entry queues exactly one part. The part name is captured by value because this
        // helper is gone when the user clicks.
        const auto add = [this, menu](const QString& label, QLatin1StringView part) {
            connect(menu->addAction(label), &QAction::triggered, this,
                [this, part] { queue({ QString(part) }); });
        };
        add(L::pick(u"Zusammenfassung neu erstellen"_s, u"Regenerate summary"_s), summary::partSummary);
        add(L::pick(u"Beschlüsse neu ermitteln"_s, u"Identify decisions again"_s), summary::partDecisions);
        add(L::pick(u"Aufgaben neu ermitteln"_s, u"Identify tasks again"_s), summary::partTasks);
    });
    // The empty list singles out no part, unlike the menu entries, which pass one each.
    m_summarise->setAction([this] { queue({}); });
    m_errorNote->setObjectName(u"summaryError"_s);
    layout->addWidget(m_errorNote);
    layout->addWidget(m_stale);

    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_body->setAutoFillBackground(false);
    m_bodyLayout->setContentsMargins(0, 0, 8, 0);
    m_bodyLayout->setSpacing(10);
    // The scroll area takes ownership of the body, which was created without a parent.
    m_scroll->setWidget(m_body);
    layout->addWidget(m_scroll, 1);

    if (m_watch) {
        connect(m_watch, &summary::JobWatch::changed, this, &SummaryPanel::watchChanged);
        // Tells the watch that this meeting is on screen; the destructor takes it back with
        // unfocus().
        m_watch->focus(m_meetingId);
    }
    // Rights decide which buttons show, so a change while the panel is open has to rebuild it.
    if (auto* scope = RightsScope::find(this))
        connect(scope, &RightsScope::changed, this, &SummaryPanel::rebuild);
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, &SummaryPanel::rebuild);
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, &SummaryPanel::rebuild);
    m_running = {};
    // The panel is drawn once before the request starts. loadSummary() then rebuilds it when the
    // answer or a failure arrives.
    rebuild();
    loadSummary();
}

SummaryPanel::~SummaryPanel()
{
    if (m_watch)
        m_watch->unfocus(m_meetingId);
}

// Stores the transcript that queue() will send and the segment count that limits the citation
// chips. Unchanged values return early, since a rebuild replaces the body's widgets and would drop
// a text selection.
void SummaryPanel::setTranscript(std::optional<QString> artifactId, int fragmentCount)
{
    if (m_transcriptId == artifactId && m_fragmentCount == fragmentCount)
        return;
    m_transcriptId = std::move(artifactId);
    m_fragmentCount = fragmentCount;
    rebuild();
}

// Always gives a usable picture: without a watch, or while the watch has none for this meeting, it
// is the unknown one.
summary::SessionJobs SummaryPanel::jobs() const
{
    if (m_watch)
        if (auto picture = m_watch->stateOf(m_meetingId))
            return *picture;
    return summary::SessionJobs::unknown();
}

// Looks the right up on each call instead of caching it, so a rebuild after a change sees the new
// state.
bool SummaryPanel::mayCreate() const
{
    return RightsScope::of(this).may(rights::kCreateRecordings);
}

// Compares the busy parts with those of the last call and fetches the result again when work has
// ended. If {summary, decisions} shrinks to {decisions}, the summary has left and a reload
// follows; a part that merely joins causes none.
void SummaryPanel::watchChanged()
{
    const summary::SessionJobs picture = jobs();
    QSet<QString> running;
    for (const auto part : summary::allParts)
        if (auto job = picture.jobOf(QString(part)); job && job->isBusy())
            running.insert(QString(part));
    // The watch's own busy state is followed as well. It catches work that ends without a part
    // having been seen as running.
    const bool busy = m_watch && m_watch->isBusy(m_meetingId);
    bool partLeft = false;
    for (const QString& part : std::as_const(m_running))
        if (!running.contains(part))
            partLeft = true;
    const bool stoppedBusy = m_wasBusy && !busy;
    // The new state is stored before loadSummary() is called, so the next change is compared with
    // this one.
    m_running = running;
    m_wasBusy = busy;
    if (partLeft || stoppedBusy)
        loadSummary();
    // Shows the new job states at once; a reload started above rebuilds again when it finishes.
    rebuild();
}

// Fetches the stored result. A summary that is not ready yet counts as an answer, not as an error,
// and clears the old result.
QCoro::Task<> SummaryPanel::loadSummary()
{
    // The panel may be destroyed while the request runs. The guard then turns null, and the
    // coroutine ends without touching members.
    QPointer<SummaryPanel> self(this);
    m_loading = true;
    std::optional<summary::SummaryResult> result;
    std::exception_ptr failure;
    bool notReady = false;
    try {
        auto task = m_client.summary(m_meetingId);
        result = co_await std::move(task);
    } catch (const summary::SummaryNotReadyException&) {
        notReady = true;
    } catch (const summary::SummaryException&) {
        // The exception is kept as a pointer because the panel check and the rebuild happen
        // outside the catch block.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_loading = false;
    m_firstLoad = false;
    // A failed load leaves m_result alone, so a summary already on screen stays there with the
    // error above it.
    if (failure) {
        m_error = failure;
    } else {
        m_result = notReady ? std::nullopt : result;
    }
    rebuild();
    // Goes out after success and failure alike; it means the attempt is over, not that a summary
    // exists.
    Q_EMIT summaryLoaded();
}

// Runs in three waits: model list, options, then the request itself. The parts are taken by value
// so that they last through all of them.
QCoro::Task<> SummaryPanel::queue(QStringList parts)
{
    // Does nothing without a transcript or while a request is already being sent.
    if (!m_transcriptId || m_queuing)
        co_return;
    QPointer<SummaryPanel> self(this);
    // Copied before the first wait, as setTranscript() may replace the member in the meantime. The
    // run uses the transcript that was current at the click.
    const QString transcriptId = *m_transcriptId;
    auto catalogTask = m_client.listModels();
    summary::ModelCatalog catalog = co_await std::move(catalogTask);
    if (!self)
        co_return;
    auto pickTask = m_pickOptions(window(), catalog);
    const std::optional<summary::SummaryOptions> options = co_await std::move(pickTask);
    // Cancelling the options ends here, before any state has changed, so there is nothing to undo.
    if (!self || !options)
        co_return;
    // From here until the answer, rebuild() shows the button as busy and disables the menu. An
    // earlier error is cleared, since this attempt replaces it.
    m_queuing = true;
    m_error = nullptr;
    rebuild();
    try {
        auto task = m_client.queueSummary(m_meetingId, transcriptId, *options, parts);
        const summary::SummaryRunStart run = co_await std::move(task);
        if (!self)
            co_return;
        // Hands the started run to the watch, which is where jobs() reads the states that the
        // panel shows.
        if (m_watch)
            m_watch->adopt(m_meetingId, run);
    } catch (const summary::SummaryException&) {
        // A failed request also resumes after a wait, so the panel needs checking here too.
        if (!self)
            co_return;
        m_error = std::current_exception();
    }
    // Success and a caught failure both come through here, so the busy state ends either way.
    m_queuing = false;
    rebuild();
}

// Starts one failed job again by its id. Success changes nothing here directly: the watch is asked
// to refresh, and its changed signal updates the panel. A failure is shown in the error note.
QCoro::Task<> SummaryPanel::retry(QString jobId)
{
    QPointer<SummaryPanel> self(this);
    try {
        auto task = m_client.retryJob(jobId);
        co_await std::move(task);
        if (!self)
            co_return;
        if (m_watch)
            m_watch->refresh(m_meetingId);
    } catch (const summary::SummaryException&) {
        if (!self)
            co_return;
        m_error = std::current_exception();
        rebuild();
    }
}

// Brings every widget in line with the current state and can be called at any time. Texts and
// icons are set again as well, which is how changes of language and theme reach them.
void SummaryPanel::rebuild()
{
    const auto& colors = theme::colors();
    // Comes first because both the buttons below and rebuildBody() read m_view.
    m_view = summary::SummaryView::from(m_transcriptId.has_value(), jobs(), m_result);
    m_heading->setText(L::pick(u"Zusammenfassung"_s, u"Summary"_s));
    m_scroll->setAccessibleName(m_heading->text());
    const bool create = mayCreate();
    const QString summariseLabel = L::pick(u"Zusammenfassen"_s, u"Summarise"_s);
    m_summarise->setLabel(summariseLabel);
    m_summarise->setLeadingIcon(detailIcon(DetailIcon::sparkle, colors.text));
    m_summarise->setVisible(create && m_view.maySummarise);
    m_summarise->setBusy(m_queuing);
    // The menu shows only when the first button does not: either a summary can be started, or
    // existing parts can be repeated.
    m_rerun->setVisible(create && !m_view.maySummarise && m_view.mayRerun);
    m_rerun->setEnabled(!m_view.busy && !m_queuing);
    m_rerun->setIcon(detailIcon(DetailIcon::moreVertical, colors.text, 18));
    const QString more = L::pick(u"Weitere Aktionen"_s, u"More actions"_s);
    m_rerun->setToolTip(more);
    m_rerun->setAccessibleName(more);

    // The error is hidden, not forgotten, while the device is out of reach. The reachability watch
    // calls rebuild() on a change, so the note comes back with the connection.
    if (m_error && m_reachability->reachable()) {
        m_errorNote->setText(
            friendly_errors::friendlyError(L::active(), m_error, u"meetingdetail"_s).combined());
        m_errorNote->setStyleSheet(u"color: %1;"_s.arg(colors.error.name()));
        m_errorNote->show();
    } else {
        m_errorNote->hide();
    }
    // Needs a loaded result that is marked as stale; without a result the note stays hidden.
    m_stale->setVisible(m_result && m_result->stale);
    m_stale->setText(
        L::pick(u"Das Transkript wurde neu erstellt. Die Zusammenfassung wird gerade aktualisiert."_s,
            u"The transcript was recreated. The summary is being updated."_s));
    rebuildBody();
}

// Makes one line for the body; muted text also gets the smaller style. The caller adds it to the
// layout.
QWidget* SummaryPanel::textLine(const QString& text, bool muted)
{
    auto* label = makeSummaryLabel(muted ? TextStyle::BodySmall : TextStyle::BodyMedium, m_body, muted);
    label->setText(text);
    return label;
}

// Empties the body, then adds the parts that m_view asks for from top to bottom. Each way out adds
// a stretch at the end, which keeps the content at the top.
void SummaryPanel::rebuildBody()
{
    // The body is small (a text and some dozen rows): rebuilt whole on every change.
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        // Spacers and stretches have no widget, only the layout item. Widgets are hidden at once
        // but deleted later, because the rebuild may have been started by a button among them
        // whose handler is still running.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // While the first answer is pending the body stays blank, so it does not claim that there is
    // no summary. Later reloads keep showing the current content.
    if (m_loading && m_firstLoad && !m_result) {
        m_bodyLayout->addStretch(1);
        return;
    }
    const summary::SummaryView& view = m_view;
    // Without knowledge of the state the body stays blank too, rather than saying that nothing
    // exists.
    if (view.nothingKnown) {
        m_bodyLayout->addStretch(1);
        return;
    }
    if (view.nothingYet) {
        m_bodyLayout->addWidget(textLine(L::pick(u"Für dieses Meeting gibt es noch keine Zusammenfassung."_s,
                                             u"There is no summary for this meeting yet."_s),
            true));
        m_bodyLayout->addStretch(1);
        return;
    }
    switch (view.summary) {
    case SummaryPart::content: {
        // Job states and result arrive separately, so the result is checked here even though the
        // view reports content.
        auto* text = textLine(m_result ? m_result->summary : QString(), false);
        text->setObjectName(u"summaryText"_s);
        m_bodyLayout->addWidget(text);
        break;
    }
    case SummaryPart::failed:
        m_bodyLayout->addWidget(failureCard(QString(summary::partSummary)));
        break;
    case SummaryPart::working:
        m_bodyLayout->addWidget(textLine(
            L::pick(u"Die Zusammenfassung entsteht gerade …"_s, u"The summary is being written …"_s), true));
        break;
    case SummaryPart::hidden:
        break;
    }
    // While both parts are in progress one shared line stands in for the two sections; otherwise
    // each section shows its own state.
    if (view.decisionsAndTasksWorking) {
        m_bodyLayout->addWidget(textLine(
            L::pick(u"Beschlüsse und Aufgaben werden ermittelt …"_s, u"Identifying decisions and tasks …"_s),
            true));
    } else {
        addInsightSection(L::pick(u"Beschlüsse"_s, u"Decisions"_s), view.decisions,
            m_result ? m_result->decisions : QList<summary::Insight>(), QString(summary::partDecisions),
            L::pick(u"Beschlüsse werden noch ermittelt …"_s, u"Decisions are still being identified …"_s),
            false);
        addInsightSection(L::pick(u"Aufgaben"_s, u"Tasks"_s), view.tasks,
            m_result ? m_result->tasks : QList<summary::Insight>(), QString(summary::partTasks),
            L::pick(u"Aufgaben werden noch ermittelt …"_s, u"Tasks are still being identified …"_s), true);
    }
    if (view.noInsights)
        m_bodyLayout->addWidget(textLine(
            L::pick(u"Keine Beschlüsse oder Aufgaben erkannt"_s, u"No decisions or tasks identified"_s),
            true));
    m_bodyLayout->addStretch(1);
}

// Adds a heading and below it one of three things: a working line, a failure card or the rows. A
// hidden part adds nothing, not even the heading. The rows are used only when the part has
// content.
void SummaryPanel::addInsightSection(const QString& heading, SummaryPart part,
    const QList<summary::Insight>& rows, const QString& kind, const QString& workingText, bool tasks)
{
    if (part == SummaryPart::hidden)
        return;
    auto* title = makeSummaryLabel(TextStyle::LabelLarge, m_body);
    title->setText(heading);
    title->setTextInteractionFlags(Qt::NoTextInteraction);
    m_bodyLayout->addSpacing(6);
    m_bodyLayout->addWidget(title);
    if (part == SummaryPart::working)
        m_bodyLayout->addWidget(textLine(workingText, true));
    else if (part == SummaryPart::failed)
        m_bodyLayout->addWidget(failureCard(kind));
    else
        for (const summary::Insight& insight : rows)
            m_bodyLayout->addWidget(insightRow(insight, tasks));
}

// Builds a bullet with a column beside it: the text, for tasks the assignee and due date, and the
// citation chips. Parts without data are left out, so they take up no space.
QWidget* SummaryPanel::insightRow(const summary::Insight& insight, bool task)
{
    const auto& colors = theme::colors();
    auto* row = new QWidget(m_body);
    row->setObjectName(task ? u"taskRow"_s : u"decisionRow"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* bullet = makeSummaryLabel(TextStyle::BodyMedium, row);
    bullet->setText(u"•"_s);
    bullet->setTextInteractionFlags(Qt::NoTextInteraction);
    bullet->setWordWrap(false);
    bullet->setStyleSheet(u"color: %1;"_s.arg(colors.accent.name()));
    layout->addWidget(bullet, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* text = makeSummaryLabel(TextStyle::BodyMedium, row);
    text->setText(insight.text);
    column->addWidget(text);
    if (task) {
        // Blank values are skipped, so the separator stands only between two real ones. An
        // assignee and a due date give "Kim  ·  Friday"; a due date alone gives just "Friday".
        QStringList meta;
        if (!insight.assignee.trimmed().isEmpty())
            meta << insight.assignee;
        if (!insight.due.trimmed().isEmpty())
            meta << insight.due;
        if (!meta.isEmpty()) {
            auto* metaLabel = makeSummaryLabel(TextStyle::BodySmall, row, true);
            metaLabel->setObjectName(u"taskMeta"_s);
            metaLabel->setText(meta.join(u"  ·  "_s));
            column->addWidget(metaLabel);
        }
    }
    // The row for the chips is created with the first valid citation, so an insight without one
    // gets no empty line.
    QHBoxLayout* chips = nullptr;
    for (const int citation : insight.citations) {
        // Citations are indexes from 0 into the transcript's segments. With 10 segments 0 to 9
        // pass, while -1 and 10 are skipped. Until setTranscript() has given a count above 0 no
        // chip appears; its rebuild adds them.
        if (citation < 0 || citation >= m_fragmentCount)
            continue;
        if (!chips) {
            chips = new QHBoxLayout;
            chips->setSpacing(6);
        }
        // The label counts from 1, but the property and the signal keep the index from 0: citation
        // 4 reads "Segment 5" and emits jumpToSegment(4).
        auto* chip
            = new controls::AppButton(L::pick(u"Stelle "_s, u"Segment "_s) + QString::number(citation + 1),
                controls::AppButtonVariant::text, row);
        chip->setObjectName(u"citationChip"_s);
        chip->setFont(MebrixTypography::font(TextStyle::BodySmall));
        chip->setMaximumHeight(28);
        chip->setProperty("citation", citation);
        chip->setToolTip(
            L::pick(u"Zur Stelle im Transkript springen"_s, u"Jump to that point in the transcript"_s));
        chip->setAction([this, citation] { Q_EMIT jumpToSegment(citation); });
        chips->addWidget(chip);
    }
    if (chips) {
        // The stretch takes up the remaining width, so the chips stay together on the left.
        chips->addStretch(1);
        column->addLayout(chips);
    }
    layout->addLayout(column, 1);
    return row;
}

// Explains why a part failed and, where possible, offers to run it again. The title depends on the
// part, the message on the job's error code.
QWidget* SummaryPanel::failureCard(const QString& kind)
{
    auto* card = new FailureFrame(m_body);
    card->setObjectName(u"jobFailureCard"_s);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(4);
    QString title;
    if (kind == summary::partSummary)
        title = L::pick(
            u"Die Zusammenfassung konnte nicht erstellt werden"_s, u"The summary could not be created"_s);
    else if (kind == summary::partDecisions)
        title = L::pick(
            u"Die Beschlüsse konnten nicht ermittelt werden"_s, u"The decisions could not be determined"_s);
    else if (kind == summary::partTasks)
        title = L::pick(
            u"Die Aufgaben konnten nicht ermittelt werden"_s, u"The tasks could not be determined"_s);
    else
        title
            = L::pick(u"Dieser Teil konnte nicht ermittelt werden"_s, u"This part could not be determined"_s);
    auto* titleLabel = makeSummaryLabel(TextStyle::LabelLarge, card);
    titleLabel->setText(title);
    layout->addWidget(titleLabel);
    // The job is looked up now and may be missing. The message is then built from an empty error
    // code, and no retry button appears.
    const std::optional<summary::SummaryJob> job = jobs().jobOf(kind);
    const auto wording
        = friendly_errors::jobErrorMessage(L::active(), job ? job->errorCode.value_or(QString()) : QString());
    auto* message = makeSummaryLabel(TextStyle::BodySmall, card);
    message->setText(wording.title);
    layout->addWidget(message);
    if (wording.hint) {
        auto* hint = makeSummaryLabel(TextStyle::BodySmall, card, true);
        hint->setText(*wording.hint);
        layout->addWidget(hint);
    }
    // The button needs all of these: a known job, the right to create, a job that allows a retry,
    // and an id to send.
    if (job && mayCreate() && job->mayRetry() && !job->id.isEmpty()) {
        auto* again = new controls::AppButton(
            L::pick(u"Neu ermitteln"_s, u"Determine again"_s), controls::AppButtonVariant::secondary, card);
        again->setObjectName(u"retryJob"_s);
        again->setLeadingIcon(detailIcon(DetailIcon::refresh, theme::colors().text));
        // The handler gets its own copy of the id, because job is a local that ends with this
        // method.
        const QString id = job->id;
        again->setAction([this, id] { retry(id); });
        layout->addWidget(again, 0, Qt::AlignLeft);
    }
    card->setAccessibleName(title);
    return card;
}

// A rebuild is enough, since it sets every visible text again in the active language.
void SummaryPanel::retranslate()
{
    rebuild();
}

} // namespace mebrix::screens
