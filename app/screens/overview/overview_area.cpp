/*
 * Builds the start page: a greeting, a block that depends on current data, and a carousel. The
 * constructor creates the lasting parts once, and retranslate updates their texts, avatar and
 * visibility. The changing block m_live is not edited in place: rebuild makes a new one from the
 * stored meetings, the recording flag, the projects and the rights, then swaps it in. List
 * signals, language, rights and the recording flag lead to rebuild, with dataChanged first copying
 * the newest meetings. After each swap the tab order is laid again and the focus is put back on
 * its row where possible.
 */
#include "screens/overview/overview_area.h"

#include "controls/app_button.h"
#include "grouping/meeting_grouping.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "lists/shared_meeting_list.h"
#include "lists/shared_project_list.h"
#include "screens/common/error_card.h"
#include "screens/overview/cockpit_meeting_row.h"
#include "screens/overview/overview_carousel.h"
#include "screens/shell/rights_scope.h"
#include "screens/shell/screen_frame.h"
#include "screens/shell/shell_areas.h"
#include "summary/watch_clock.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"
#include "widgets/mebrix_avatar.h"
#include "widgets/mebrix_face.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#ifndef MEBRIX_PRODUCT_PAGE
#error "MEBRIX_PRODUCT_PAGE is set by the build"
#endif

namespace mebrix::screens {

using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

namespace {

// How many meetings are kept from a loaded page; the total is stored separately, so cutting the
// list does not affect the test for an empty account.
constexpr int kRecentCount = 5;

// The raised surface the overview's cards sit on.
class OverviewSurface final : public QFrame {
public:
    explicit OverviewSurface(QWidget* parent)
        : QFrame(parent)
    {
        // The colours are read in paintEvent, so a repaint is enough to take on a new theme.
        connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this,
            qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const theme::MebrixTheme& tokens = theme::tokens();
        const auto& c = tokens.colors;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        // The inset of 0.5 puts the 1 wide border on pixel centres, which keeps its straight edges
        // sharp and inside the widget.
        outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.fillPath(outline, tokens.dark ? theme::mix(c.background, c.surfaceRaised, 0.85) : c.background);
        p.setPen(QPen(c.border, 1));
        p.drawPath(outline);
    }
};

// The recording's status dot.
class RecordingDot final : public QWidget {
public:
    explicit RecordingDot(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(12, 12);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::colors().error);
        // One pixel is left free on each side, so the circle is 10 wide in a widget of 12 and its
        // smoothed edge is not cut off.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

QLabel* overviewLabel(TextStyle style, QWidget* parent, bool muted = false)
{
    auto* label = new QLabel(parent);
    // Names and other data end up in these labels. Plain text shows any markup in them as typed
    // instead of rendering it.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(MebrixTypography::font(style));
    if (muted)
        label->setProperty("muted", true);
    return label;
}

} // namespace

QUrl makerProductPage()
{
    // The macro has to be a string literal, since QStringLiteral builds the string at compile
    // time.
    return QUrl(QStringLiteral(MEBRIX_PRODUCT_PAGE));
}

// The two list members are read from m_inputs and not from the parameter, which has been moved
// from by then. For this m_inputs must be declared before them.
OverviewArea::OverviewArea(OverviewInputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_meetingList(m_inputs.meetings)
    , m_projectList(m_inputs.projects)
    , m_frame(new ScreenFrame(820, this))
{
    setObjectName(u"overviewArea"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    // The greeting has the avatar beside it, so it replaces the frame's title.
    m_frame->titleLabel()->hide();
    m_frame->setSubtitle({});

    auto* greetingRow = new QHBoxLayout;
    greetingRow->setSpacing(12);
    m_avatar = new widgets::MebrixAvatar(m_inputs.fallbackName, std::nullopt, 28, this);
    greetingRow->addWidget(m_avatar, 0, Qt::AlignVCenter);
    m_greeting = overviewLabel(TextStyle::TitleLarge, this);
    m_greeting->setObjectName(u"overviewGreeting"_s);
    // The frame's title is hidden but still supplies its font, so the greeting looks like the
    // titles of other screens that use the frame.
    m_greeting->setFont(m_frame->titleLabel()->font());
    greetingRow->addWidget(m_greeting, 1);
    m_frame->content()->addLayout(greetingRow);
    m_subtitle = overviewLabel(TextStyle::BodyMedium, this, true);
    // The left margin equals the avatar's 28 plus the row spacing of 12, which lines the subtitle
    // up with the greeting's text. It has to change along with those two.
    m_subtitle->setContentsMargins(28 + 12, 0, 0, 0);
    m_frame->content()->addWidget(m_subtitle);
    m_frame->content()->addSpacing(8);

    m_notice = new AdminOnlyNotice(m_inputs.goToAdministration, this);
    m_notice->hide();
    m_frame->content()->addWidget(m_notice);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_cockpit = new QWidget;
    m_cockpit->setObjectName(u"overviewCockpit"_s);
    m_cockpit->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(m_cockpit);
    // Room for the scroll bar beside the cards.
    column->setContentsMargins(0, 0, 14, 24);
    column->setSpacing(12);
    m_face = new widgets::MebrixFace(132, false, m_cockpit);
    column->addWidget(m_face, 0, Qt::AlignHCenter);
    // A fixed place between the face and the heading. rebuild swaps its block in here, so the
    // order of the column does not depend on when the block was made.
    m_liveHolder = new QVBoxLayout;
    m_liveHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_liveHolder);
    column->addSpacing(8);
    m_soonHeading = heading(m_cockpit);
    column->addWidget(m_soonHeading);
    const QPointer<OverviewArea> self(this);
    m_carousel = new OverviewCarousel(
        m_inputs.carouselTimer ? m_inputs.carouselTimer() : nullptr,
        [] {
            // A fixed address from the build; a failure to open a browser is not the user's problem.
            QDesktopServices::openUrl(makerProductPage());
        },
        m_cockpit);
    column->addWidget(m_carousel);
    column->addStretch(1);
    // The cockpit was created without a parent; here the scroll area takes ownership of it.
    m_scroll->setWidget(m_cockpit);
    m_frame->content()->addWidget(m_scroll, 1);

    if (m_meetingList) {
        // Success and failure lead to the same slot, because it reads the list's present state and
        // not the signal.
        connect(m_meetingList, &lists::SharedMeetingList::loaded, this, &OverviewArea::dataChanged);
        connect(m_meetingList, &lists::SharedMeetingList::failed, this, &OverviewArea::dataChanged);
    }
    if (m_projectList) {
        // Projects affect just the look of the meeting rows, so the stored meetings need no new
        // copy.
        connect(m_projectList, &lists::SharedProjectList::loaded, this, &OverviewArea::rebuild);
        connect(m_projectList, &lists::SharedProjectList::failed, this, &OverviewArea::rebuild);
    }
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, [this] {
        // Both calls are needed: retranslate covers the lasting labels, while texts inside the
        // live block are set when it is built.
        retranslate();
        rebuild();
    });
    // The rights scope is found once the area sits inside the shell.
    QTimer::singleShot(0, this, [this] {
        // Connected once, from here on. The calls below then repeat the first pass, which ran in
        // the constructor, possibly before a scope could be found.
        if (RightsScope* scope = RightsScope::find(this))
            connect(scope, &RightsScope::changed, this, [this] {
                retranslate();
                rebuild();
            });
        retranslate();
        rebuild();
    });
    retranslate();
    // The shared list may have loaded before this area existed. Reading it now shows its page
    // without waiting for another signal.
    dataChanged();
}

QLabel* OverviewArea::heading(QWidget* parent)
{
    auto* label = overviewLabel(TextStyle::TitleMedium, parent);
    label->setWordWrap(false);
    return label;
}

void OverviewArea::retranslate()
{
    const rights::UserRights rights = RightsScope::of(this);
    // A name of blanks counts as missing: after trimming it is empty, and the fallback name is
    // used for both the greeting and the avatar.
    const QString shown = rights.isEmpty() ? QString() : rights.shownName().trimmed();
    const QString name = shown.isEmpty() ? m_inputs.fallbackName : shown;
    m_greeting->setText(L::pick(u"Willkommen, "_s, u"Welcome, "_s) + name);
    m_subtitle->setText(L::pick(u"Ihr Gerät ist bereit."_s, u"Your device is ready."_s));
    m_avatar->setName(name);
    m_avatar->setAvatarKey(rights.isEmpty() ? std::nullopt : rights.avatar);
    m_soonHeading->setText(L::pick(u"Bald verfügbar"_s, u"Coming soon"_s));
    // For a pure administrator the notice takes the place of the whole scroll area. The live block
    // is still rebuilt behind it, so it is current if the rights change later.
    const bool admin = rights.isPureAdministrator();
    m_notice->setVisible(admin);
    m_scroll->setVisible(!admin);
}

void OverviewArea::setRecordingRunning(bool running)
{
    // An unchanged value must not rebuild, as that would replace the rows under the pointer for
    // nothing.
    if (running == m_recordingRunning)
        return;
    m_recordingRunning = running;
    rebuild();
}

void OverviewArea::dataChanged()
{
    // A failed load keeps what was there; the lists keep their last good page.
    if (m_meetingList && m_meetingList->page()) {
        const meetings::MeetingPage& page = *m_meetingList->page();
        // A page with fewer meetings than the limit is taken whole.
        m_meetings = page.meetings.mid(0, kRecentCount);
        m_total = page.total;
    }
    rebuild();
}

void OverviewArea::rebuild()
{
    // The rows are about to be replaced, so the focused one is remembered by its meeting id and
    // not by its pointer.
    QString focusedId;
    bool focusInLive = false;
    if (QWidget* focus = focusWidget(); focus && m_live && m_live->isAncestorOf(focus)) {
        focusInLive = true;
        if (auto* row = qobject_cast<CockpitMeetingRow*>(focus))
            focusedId = row->meeting().id;
    }
    // These point into the old block. They are cleared up front, so a part that is not built this
    // time reads as null and not as a widget due for deletion.
    m_rows.clear();
    m_recordingCard = nullptr;
    m_recordingLabel = nullptr;
    m_goToRecording = nullptr;
    m_emptyCard = nullptr;
    m_newRecording = nullptr;
    m_allRecordings = nullptr;
    m_errorCard = nullptr;
    m_shown.clear();

    auto* live = new QWidget(m_cockpit);
    auto* layout = new QVBoxLayout(live);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    // The recording card does not depend on the list: it can stand above the recent meetings, the
    // empty hint or an error.
    if (m_recordingRunning) {
        auto* card = new OverviewSurface(live);
        card->setObjectName(u"overviewRecordingCard"_s);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(18, 12, 12, 12);
        row->setSpacing(10);
        row->addWidget(new RecordingDot(card), 0, Qt::AlignVCenter);
        m_recordingLabel = overviewLabel(TextStyle::LabelLarge, card);
        m_recordingLabel->setText(L::pick(u"Aufnahme läuft"_s, u"Recording in progress"_s));
        row->addWidget(m_recordingLabel, 1);
        m_goToRecording = new controls::AppButton(
            L::pick(u"Zur Aufnahme"_s, u"Go to recording"_s), controls::AppButtonVariant::secondary, card);
        m_goToRecording->setObjectName(u"overviewGoToRecording"_s);
        m_goToRecording->setAction(m_inputs.goToRecording);
        row->addWidget(m_goToRecording, 0, Qt::AlignVCenter);
        card->setAccessibleName(m_recordingLabel->text());
        layout->addWidget(card);
        m_recordingCard = card;
    }

    const QString recentTitle = L::pick(u"Zuletzt aktiv"_s, u"Recently active"_s);
    // Empty needs a loaded list and a total of 0. An empty page with a total of 3 falls through to
    // the last branch, which shows nothing, so the hint about a first recording does not appear by
    // mistake.
    if (m_meetings && m_meetings->isEmpty() && m_total == 0) {
        m_recent = Recent::empty;
        auto* title = heading(live);
        title->setText(recentTitle);
        layout->addWidget(title);
        auto* card = new OverviewSurface(live);
        card->setObjectName(u"overviewEmpty"_s);
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(20, 18, 20, 18);
        inner->setSpacing(12);
        auto* text = overviewLabel(TextStyle::BodyMedium, card);
        text->setText(L::pick(
            u"Hier steht bald, woran Sie zuletzt gearbeitet haben. Starten Sie Ihre erste Aufnahme."_s,
            u"This is where your recent work will appear. Start your first recording."_s));
        inner->addWidget(text);
        const rights::UserRights rights = RightsScope::of(this);
        // Outside a rights scope the button is offered; inside one it depends on the right to
        // record.
        if (!RightsScope::find(this) || rights.mayRecord()) {
            m_newRecording = new controls::AppButton(
                L::pick(u"Neue Aufnahme"_s, u"New recording"_s), controls::AppButtonVariant::primary, card);
            m_newRecording->setObjectName(u"overviewNewRecording"_s);
            m_newRecording->setAction(m_inputs.newRecording);
            inner->addWidget(m_newRecording, 0, Qt::AlignLeft);
        }
        layout->addWidget(card);
        m_emptyCard = card;
    } else if (m_meetings && !m_meetings->isEmpty()) {
        m_recent = Recent::meetings;
        auto* head = new QHBoxLayout;
        auto* title = heading(live);
        title->setText(recentTitle);
        head->addWidget(title, 1);
        m_allRecordings = new controls::AppButton(
            L::pick(u"Alle Aufnahmen"_s, u"All recordings"_s), controls::AppButtonVariant::text, live);
        m_allRecordings->setObjectName(u"overviewAllRecordings"_s);
        m_allRecordings->setAction(m_inputs.allRecordings);
        head->addWidget(m_allRecordings, 0, Qt::AlignVCenter);
        layout->addLayout(head);
        auto* card = new OverviewSurface(live);
        card->setObjectName(u"overviewRecent"_s);
        auto* rows = new QVBoxLayout(card);
        rows->setContentsMargins(4, 6, 4, 6);
        rows->setSpacing(0);
        // The order returned here is kept in m_shown, so the list passed on when a meeting is
        // opened matches the rows on screen.
        m_shown = grouping::processingFirst(*m_meetings);
        // Not loaded is kept apart from loaded without projects: both give an empty list below,
        // but the dot also receives the flag. The list is dereferenced only when loaded.
        const bool projectsKnown = m_projectList && m_projectList->isLoaded();
        const QList<knowledge::Project> projects
            = projectsKnown ? *m_projectList->projects() : QList<knowledge::Project> {};
        for (const meetings::Meeting& meeting : std::as_const(m_shown)) {
            MeetingDotLook look;
            look.projectsKnown = projectsKnown;
            look.project = grouping::projectForMeeting(meeting, projects);
            // The same test as the first one in cockpitState, so the dot and the state text agree
            // about a running recording.
            look.live = m_recordingRunning && meeting.status == meetings::MeetingStatus::recording;
            auto* row = new CockpitMeetingRow(meeting, look, m_recordingRunning, card);
            // The meeting is captured by value, because the loop variable refers into m_shown,
            // which the next rebuild clears.
            connect(row, &QAbstractButton::clicked, this, [this, meeting] {
                if (m_inputs.openMeeting)
                    m_inputs.openMeeting(meeting, m_shown);
            });
            rows->addWidget(row);
            m_rows << row;
        }
        layout->addWidget(card);
    } else if (!m_meetings && m_meetingList && m_meetingList->error()) {
        // Nothing ever loaded: say why, with a retry (hidden while the banner says it already).
        m_recent = Recent::error;
        auto* block = new RetryErrorCard(
            m_meetingList->error(), u"meetings"_s,
            [this] {
                // The lists are checked when Retry is clicked and not when the card is built. Both
                // are reloaded, since the rows draw on both.
                if (m_meetingList)
                    m_meetingList->reload();
                if (m_projectList)
                    m_projectList->reload();
            },
            live);
        block->retryButton()->setObjectName(u"overviewRetry"_s);
        layout->addWidget(block);
        m_errorCard = block->card();
    } else {
        // Still loading, without a list, or an empty page whose total is not 0: no claim is made
        // either way.
        m_recent = Recent::nothing;
    }

    if (m_live) {
        m_liveHolder->removeWidget(m_live);
        m_live->hide();
        // Deletion waits for the event loop, so a control in the old block whose own signal led
        // here is not destroyed in the middle of its call. Hiding it at once keeps both blocks
        // from showing together.
        m_live->deleteLater();
    }
    m_liveHolder->addWidget(live);
    m_live = live;
    // Shown explicitly, because a child added to a visible parent stays hidden at first and could
    // not take the focus below.
    live->show();
    // Must follow the assignment of m_live, whose children it collects.
    orderTabs();
    // If the focus was on a button of the old block, or its meeting has dropped out of the list,
    // no row matches and the focus is not set here.
    if (focusInLive) {
        QWidget* target = nullptr;
        for (CockpitMeetingRow* row : std::as_const(m_rows)) {
            if (row->meeting().id == focusedId)
                target = row;
        }
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    }
}

void OverviewArea::orderTabs()
{
    // Rebuilt controls join the end of the window's tab order; they belong before the carousel.
    QList<QWidget*> chain;
    // The search goes through nested children too, so it finds the rows and buttons inside the
    // cards. Labels and surfaces without tab focus are skipped.
    for (QWidget* widget : m_live->findChildren<QWidget*>()) {
        if (widget->focusPolicy() & Qt::TabFocus)
            chain << widget;
    }
    chain << m_carousel->previousButton();
    for (CockpitSoonTile* tile : m_carousel->tiles()) {
        // A tile without a link has nothing to focus and is left out.
        if (tile->link())
            chain << tile->link();
    }
    chain << m_carousel->nextButton();
    for (QAbstractButton* dot : m_carousel->dots())
        chain << dot;
    QWidget* previous = m_frame->backButton();
    for (QWidget* widget : std::as_const(chain)) {
        // Each call places the second widget right behind the first, so the pairs must run front
        // to back: for A, B, C they are back button to A, A to B and B to C.
        setTabOrder(previous, widget);
        previous = widget;
    }
}

} // namespace mebrix::screens
