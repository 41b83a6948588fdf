/*
 * Shows one project with its members and meetings and runs the actions on them. load() fetches
 * project, meetings and membership into m_project, m_page and m_membership; rebuildCards() makes
 * the meeting cards from them, and refresh() brings the other widgets in line with the fields
 * without sending a request. The actions are coroutines: after a wait they check a QPointer before
 * touching the screen again, because it may have been destroyed meanwhile. m_busy keeps a second
 * action from starting while a request runs, and m_wording holds the error on show as a function,
 * so its text can follow the language. The host learns of changes through tellChanged() and
 * tellGone().
 */
#include "screens/projects/project_detail_screen.h"

#include "controls/app_button.h"
#include "controls/confirm_dialog.h"
#include "controls/dialog_parts.h"
#include "controls/notice_dialog.h"
#include "controls/searchable_select_dialog.h"
#include "controls/sheet_card.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "meetings/meeting_exception.h"
#include "meetings/meeting_permissions.h"
#include "meetings/sessions_client.h"
#include "recording/recording_session.h"
#include "rights/right_names.h"
#include "screens/meeting_detail/detail_icons.h"
#include "screens/meeting_detail/meeting_action_flow.h"
#include "screens/common/error_card.h"
#include "screens/projects/project_form_dialog.h"
#include "screens/projects/project_icons.h"
#include "screens/projects/project_members.h"
#include "screens/projects/project_texts.h"
#include "screens/shell/needs_device.h"
#include "screens/shell/reachability_scope.h"
#include "screens/shell/recording_scope.h"
#include "screens/shell/rights_scope.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"
#include "theme/system_appearance.h"
#include "widgets/mebrix_avatar.h"
#include "widgets/meeting_owner_tag.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPainter>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int kCardHeight = 58;
constexpr int kOwnerColumn = 150;

// Plain text matters here: project names and descriptions are user input, and a label left to
// detect the format could render markup in them.
QLabel* detailText(TextStyle style, QWidget* parent, bool muted = false)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(MebrixTypography::font(style));
    if (muted)
        label->setProperty("muted", true);
    return label;
}

QPixmap projectDotPixmap(const QColor& color, int diameter, qreal ratio)
{
    QPixmap pixmap(QSize(diameter, diameter) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, diameter, diameter));
    return pixmap;
}

// Draws an avatar widget that is never shown into a pixmap, since a list item takes an icon and
// not a widget. The scale is fixed at 2, so 20 by 20 becomes 40 by 40 pixels whatever the screen.
QIcon memberAvatarIcon(const QString& name, const std::optional<QString>& key)
{
    widgets::MebrixAvatar avatar(name, key, 20);
    avatar.resize(20, 20);
    QPixmap pixmap(QSize(20, 20) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, so the area around the avatar stays
    // transparent.
    avatar.render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
    return QIcon(pixmap);
}

// Turns a failed members request into an empty membership, so that load() can still show the
// project and its meetings. Other exceptions pass through. Client and id are taken by value
// because the coroutine frame must own them while the request runs.
QCoro::Task<knowledge::ProjectMembership> membershipOrEmpty(knowledge::ProjectsClient client, QString projectId)
{
    try {
        auto task = client.members(projectId);
        knowledge::ProjectMembership membership = co_await std::move(task);
        co_return membership;
    } catch (const meetings::MeetingException&) {
        co_return knowledge::ProjectMembership {};
    }
}

// One role of the role dialog: label above its description; the whole row is the button.
class RoleOption final : public QAbstractButton {
public:
    RoleOption(const QString& role, QWidget* parent)
        : QAbstractButton(parent)
    {
        setObjectName(u"roleOption-"_s + role);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 8, 12, 8);
        layout->setSpacing(2);
        auto* label = detailText(TextStyle::LabelLarge, this);
        label->setText(projects::roleLabel(role));
        auto* description = detailText(TextStyle::BodySmall, this, true);
        description->setText(projects::roleDescription(role));
        // The labels cover most of the row; without this they would receive the mouse events and
        // the button beneath them would miss clicks.
        for (QLabel* part : { label, description })
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(label);
        layout->addWidget(description);
        setAccessibleName(projects::roleLabel(role));
        setAccessibleDescription(projects::roleDescription(role));
        // Makes Qt repaint on enter and leave, which paintEvent() needs for its underMouse()
        // background.
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& colors = theme::colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(hasFocus() ? colors.accent : colors.border, hasFocus() ? 2 : 1));
        p.setBrush(underMouse() ? colors.surfaceRaised : Qt::transparent);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
};

// "Role": the three roles with their descriptions, and "Cancel".
class RoleDialog final : public controls::ModalSheet {
public:
    explicit RoleDialog(QWidget* anchor)
        : ModalSheet(anchor)
    {
        setObjectName(u"roleDialog"_s);
        const QString title = L::pick(u"Rolle"_s, u"Role"_s);
        setTitle(title);
        auto* layout = controls::dialog_parts::column(card());
        layout->addWidget(controls::dialog_parts::title(title, card()));
        for (const QString& role : projects::kRoles) {
            auto* option = new RoleOption(role, card());
            connect(option, &QAbstractButton::clicked, this, [this, role] {
                // The role is stored before finish(), because askRole() reads it in its handler
                // for the finished signal.
                m_role = role;
                finish(controls::SheetOutcome::accepted);
            });
            layout->addWidget(option);
            if (!m_first)
                m_first = option;
        }
        auto* buttons = controls::dialog_parts::buttonRow();
        auto* cancel = new controls::AppButton(
            L::pick(u"Abbrechen"_s, u"Cancel"_s), controls::AppButtonVariant::text, card());
        cancel->setAction([this] { finish(controls::SheetOutcome::cancelled); });
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        setInitialFocus(m_first);
    }
    QString role() const { return m_role; }

private:
    QString m_role;
    QWidget* m_first = nullptr;
};

// Returns the chosen role, or nothing when the dialog was cancelled or left without a choice.
QCoro::Task<std::optional<QString>> askRole(QWidget* anchor)
{
    auto* dialog = new RoleDialog(anchor);
    // The role is copied out while the dialog is finishing, into memory that this coroutine and
    // the handler share. Reading dialog->role() after the wait would depend on the dialog still
    // existing.
    auto role = std::make_shared<QString>();
    QObject::connect(dialog, &controls::ModalSheet::finished, dialog, [dialog, role] { *role = dialog->role(); });
    const controls::SheetOutcome outcome = co_await controls::runSheet(dialog);
    if (outcome != controls::SheetOutcome::accepted || role->isEmpty())
        co_return std::nullopt;
    co_return *role;
}

// Reduces a role to the three the dialog offers: "lead" and "guest" stay, anything else, an empty
// string included, counts as "member". changeRole() compares with this value, so choosing "member"
// for someone with an unfamiliar role sends nothing.
QString normalRole(const QString& role)
{
    return role == u"lead"_s || role == u"guest"_s ? role : u"member"_s;
}

} // namespace

ProjectMeetingCard::ProjectMeetingCard(
    const meetings::Meeting& meeting, const QColor& dot, bool showOwner, QWidget* parent)
    : QAbstractButton(parent)
    , m_meeting(meeting)
    , m_dot(dot)
    , m_showOwner(showOwner)
    , m_actions(new MeetingActionsMenu(this))
{
    setObjectName(u"projectMeeting-"_s + meeting.id);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(kCardHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QString when = L::active().dateTimeMinutes(meeting.createdAt);
    setAccessibleName(meeting.title + u", "_s + when);
    setToolTip(meeting.title.toHtmlEscaped());
    if (m_showOwner && meeting.owner) {
        m_owner = new widgets::MeetingOwnerTag(meeting.owner->name, meeting.owner->avatar, false, this);
        // Clicks on the owner tag go through to the card and open the meeting like a click
        // elsewhere on it.
        m_owner->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

QSize ProjectMeetingCard::sizeHint() const
{
    return { 600, kCardHeight };
}

// Menu and owner tag are placed by hand, as the card has no layout. The numbers must match those
// in paintEvent(): on a card 600 wide with a menu 36 wide, the tag ends at 600 - 36 - 18 = 546 and
// starts at 396.
void ProjectMeetingCard::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    m_actions->move(width() - m_actions->width() - 10, (height() - m_actions->height()) / 2);
    if (m_owner) {
        const int right = width() - m_actions->width() - 18;
        m_owner->setGeometry(right - kOwnerColumn, (height() - 20) / 2, kOwnerColumn, 20);
    }
}

void ProjectMeetingCard::paintEvent(QPaintEvent*)
{
    const auto& colors = theme::colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(hasFocus() ? colors.accent : colors.border, hasFocus() ? 2 : 1));
    p.setBrush(underMouse() || isDown() ? theme::mix(colors.surfaceRaised, colors.text, 0.04) : colors.surfaceRaised);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(m_dot);
    p.drawEllipse(QRectF(16, (height() - 9) / 2.0, 9, 9));
    const int textLeft = 36;
    // The same right edge as in resizeEvent(). With a tag, its column and a gap of 12 come off as
    // well: in the example of 600 and 36, the text ends at 546 - 162 = 384, just before the tag at
    // 396.
    int textRight = width() - m_actions->width() - 18;
    if (m_owner)
        textRight -= kOwnerColumn + 12;
    const QFont titleFont = MebrixTypography::font(TextStyle::LabelLarge);
    const QFont timeFont = MebrixTypography::font(TextStyle::BodySmall);
    const QFontMetrics titleMetrics(titleFont);
    p.setFont(titleFont);
    p.setPen(colors.text);
    // A very narrow card would give a negative width; 10 is the floor for both eliding and
    // drawing.
    const int width = std::max(10, textRight - textLeft);
    p.drawText(QRect(textLeft, 9, width, titleMetrics.height()), Qt::AlignLeft | Qt::TextSingleLine,
        titleMetrics.elidedText(m_meeting.title, Qt::ElideRight, width));
    p.setFont(timeFont);
    p.setPen(colors.textMuted);
    p.drawText(QRect(textLeft, 11 + titleMetrics.height(), width, QFontMetrics(timeFont).height()),
        Qt::AlignLeft | Qt::TextSingleLine, L::active().dateTimeMinutes(m_meeting.createdAt));
}

// The inputs are moved into m_in first, so the initialisers after it read from m_in and not from
// the emptied parameter. The first refresh() shows what the passed project already tells; load()
// then runs on by itself and fills in the rest.
ProjectDetailScreen::ProjectDetailScreen(ProjectDetailInputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
    , m_project(m_in.project)
    , m_projects(m_in.connection, 15000ms)
    , m_rights(m_in.connection, 10000ms)
{
    setObjectName(u"projectDetail"_s);
    build();
    // The cards take their texts when they are made, so a new language needs new cards; refresh()
    // resets the other texts.
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, [this] {
        rebuildCards();
        refresh();
    });
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, &ProjectDetailScreen::refresh);
    // Rights and the recording state are known once the screen sits in the shell.
    QTimer::singleShot(0, this, [this] {
        // A card's permissions are worked out in rebuildCards(), so a change of rights has to
        // rebuild the cards, while a change of the recording state needs just refresh().
        if (RightsScope* scope = RightsScope::find(this))
            connect(scope, &RightsScope::changed, this, [this] {
                rebuildCards();
                refresh();
            });
        if (RecordingScope* recording = RecordingScope::find(this))
            connect(recording, &RecordingScope::changed, this, &ProjectDetailScreen::refresh);
        refresh();
    });
    refresh();
    load();
}

ProjectDetailScreen::~ProjectDetailScreen() = default;

void ProjectDetailScreen::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 24);
    layout->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    m_dot = new QLabel(this);
    m_dot->setFixedSize(12, 12);
    header->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_name = detailText(TextStyle::TitleLarge, this);
    m_name->setObjectName(u"projectName"_s);
    header->addWidget(m_name, 1);
    m_menu = new QToolButton(this);
    m_menu->setObjectName(u"projectMenu"_s);
    m_menu->setPopupMode(QToolButton::InstantPopup);
    m_menu->setAutoRaise(true);
    m_menu->setFocusPolicy(Qt::StrongFocus);
    m_menu->setFixedSize(36, 36);
    m_menu->setIconSize(QSize(20, 20));
    m_menu->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0; }"_s);
    auto* menu = new QMenu(m_menu);
    m_menu->setMenu(menu);
    // The menu is filled anew each time it opens, so labels and icon colours match the current
    // language and theme. clear() comes first, or the entries would pile up.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        QAction* manageAction = menu->addAction(
            detailIcon(DetailIcon::edit, theme::colors().text), L::pick(u"Projekt verwalten"_s, u"Manage project"_s));
        connect(manageAction, &QAction::triggered, this, [this] { manage(); });
        QAction* deleteAction = menu->addAction(
            detailIcon(DetailIcon::deleteBin, theme::colors().error), L::pick(u"Löschen"_s, u"Delete"_s));
        deleteAction->setProperty("danger", true);
        connect(deleteAction, &QAction::triggered, this, [this] { deleteProject(); });
    });
    header->addWidget(m_menu, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    m_description = detailText(TextStyle::BodyMedium, this);
    m_description->setObjectName(u"projectDescription"_s);
    layout->addWidget(m_description);
    m_count = detailText(TextStyle::BodySmall, this, true);
    m_count->setObjectName(u"projectCount"_s);
    layout->addWidget(m_count);

    m_errorCard = new ErrorCard;
    m_errorCard->setObjectName(u"projectError"_s);
    m_errorHolder = new HideWhileUnreachable(m_errorCard, this);
    layout->addWidget(m_errorHolder);

    m_members = new ProjectMembersSection(false, this);
    layout->addSpacing(6);
    layout->addWidget(m_members);

    auto* meetingsRow = new QHBoxLayout;
    meetingsRow->setSpacing(8);
    m_meetingsHeading = detailText(TextStyle::TitleMedium, this);
    meetingsRow->addWidget(m_meetingsHeading, 1);
    m_start = new controls::AppButton(QString(), controls::AppButtonVariant::secondary, this);
    m_start->setObjectName(u"projectStartRecording"_s);
    // refresh() shows and hides this holder rather than the button inside it, and does the same
    // with the holder of the error card.
    m_startHolder = new NeedsDevice(m_start, this);
    meetingsRow->addWidget(m_startHolder, 0, Qt::AlignVCenter);
    layout->addSpacing(10);
    layout->addLayout(meetingsRow);

    m_list = new QWidget(this);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(8);
    layout->addWidget(m_list);
    layout->addStretch(1);

    m_reachability = new ReachabilityWatch(this, [this](bool) { refresh(); });
}

// Rights and recording state are looked up from this widget, so a new parent can change what may
// be shown.
void ProjectDetailScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        refresh();
}

// False until the membership has been loaded, so the project menu stays hidden at first.
bool ProjectDetailScreen::mayManage() const
{
    return m_membership && m_membership->mayManage(RightsScope::of(this));
}

bool ProjectDetailScreen::isMe(const knowledge::ProjectMember& member) const
{
    return member.username == RightsScope::of(this).username;
}

// Builds the text on each call instead of storing it, which is how a refresh() after a language
// change shows the same error in the new language.
std::optional<friendly_errors::FriendlyError> ProjectDetailScreen::error() const
{
    if (m_wording)
        return m_wording();
    return std::nullopt;
}

// Brings the widgets in line with the fields and the current rights. It can be called at any time
// after build(), also before anything has loaded, and it leaves the set of meeting cards as it is;
// new meetings or permissions need rebuildCards().
void ProjectDetailScreen::refresh()
{
    const auto& colors = theme::colors();
    m_dot->setPixmap(projectDotPixmap(projects::projectDotColor(m_project.color), 12, devicePixelRatioF()));
    m_name->setText(m_project.name);
    m_description->setText(m_project.description);
    m_description->setVisible(!m_project.description.isEmpty());
    // The total of the loaded page wins over the count stored with the project: with 12 in the
    // project and 13 in the page, 13 is shown. With neither, the line is hidden instead of
    // claiming zero.
    const std::optional<qint64> count = m_page ? std::optional<qint64>(m_page->total)
        : m_project.sessionCount                 ? std::optional<qint64>(*m_project.sessionCount)
                                                 : std::nullopt;
    m_count->setText(projects::meetingCountText(count));
    m_count->setVisible(count.has_value());

    m_menu->setVisible(mayManage());
    // manage() and deleteProject() check the same two flags again, since an opened menu can
    // outlast the state it was opened in.
    m_menu->setEnabled(!m_loading && !m_busy);
    m_menu->setIcon(detailIcon(DetailIcon::moreVertical, colors.text, 20));
    const QString menuName = L::pick(u"Aktionen für dieses Projekt"_s, u"Actions for this project"_s);
    m_menu->setToolTip(menuName);
    m_menu->setAccessibleName(menuName);

    const std::optional<friendly_errors::FriendlyError> shown = error();
    if (shown)
        m_errorCard->setError(*shown);
    m_errorHolder->setVisible(shown.has_value());

    // The section on the screen and the one in the open form get the same data, so a member change
    // made in the form shows in both.
    m_members->setMembership(m_membership, m_busy);
    if (m_dialogMembers)
        m_dialogMembers->setMembership(m_membership, m_busy);

    m_meetingsHeading->setText(L::pick(u"Meetings im Projekt"_s, u"Meetings in this project"_s));
    const rights::UserRights user = RightsScope::of(this);
    // A guest of the project reads only: the device refuses their recordings into it.
    const bool guest = m_membership
        && std::any_of(m_membership->members.cbegin(), m_membership->members.cend(),
            [&user](const knowledge::ProjectMember& m) { return m.username == user.username && m.role == u"guest"_s; });
    // Three conditions decide whether the button is there at all: a host that can start
    // recordings, the right to create them, and not being a guest here. A running recording or a
    // busy screen keeps it visible and just takes its action away below.
    const bool mayRecord = bool(m_in.startRecording) && user.may(rights::kCreateRecordings) && !guest;
    m_startHolder->setVisible(mayRecord);
    m_start->setLabel(L::pick(u"Aufnahme starten"_s, u"Start recording"_s));
    m_start->setLeadingIcon(projectIcon(ProjectIcon::mic, colors.text));
    bool recordingRuns = false;
    // Only the connecting and recording phases count as running; a session in another phase does
    // not hold the button back.
    if (RecordingScope* scope = RecordingScope::find(this))
        if (recording::RecordingSession* session = scope->existingSession())
            recordingRuns = session->phase() == recording::RecordingPhase::connecting
                || session->phase() == recording::RecordingPhase::recording;
    m_start->setToolTip(recordingRuns
            ? L::pick(u"Es läuft bereits eine Aufnahme"_s, u"A recording is already running"_s)
            : QString());
    if (mayRecord && !m_busy && !recordingRuns)
        m_start->setAction(m_in.startRecording);
    else
        m_start->setAction(nullptr);

    for (ProjectMeetingCard* card : std::as_const(m_cards))
        card->actions()->setEnabled(!m_busy);
    // The list fades while it loads.
    fadeList(m_loading && m_page);
}

// Fades the meeting list to half opacity and back. refresh() calls this each time, so it has to
// cope with repeated calls for the same state.
void ProjectDetailScreen::fadeList(bool faded)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_list->graphicsEffect());
    const qreal target = faded ? 0.5 : 1.0;
    if (!effect) {
        // Without an effect the list is already at full opacity; the effect is created when the
        // first fade needs it.
        if (!faded)
            return;
        effect = new QGraphicsOpacityEffect(m_list);
        effect->setOpacity(1.0);
        m_list->setGraphicsEffect(effect);
    }
    // A fade already heading for this value goes on undisturbed; restarting it on each refresh()
    // would stretch it out.
    if (m_fade && m_fade->endValue().toReal() == target)
        return;
    if (m_fade)
        m_fade->stop();
    if (theme::reducedMotion()) {
        effect->setOpacity(target);
    } else {
        m_fade = new QPropertyAnimation(effect, "opacity", effect);
        m_fade->setDuration(120);
        // Starts from the current opacity and not from 0.5 or 1.0, so a fade reversed halfway does
        // not jump.
        m_fade->setStartValue(effect->opacity());
        m_fade->setEndValue(target);
        m_fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // With reduced motion the opacity is set in one step, and at full opacity the effect is taken
    // off. setGraphicsEffect() deletes the old effect, so this stays the last step.
    if (!faded && theme::reducedMotion())
        m_list->setGraphicsEffect(nullptr);
}

// Replaces all cards, or the note for an empty project, with new ones from m_page. Call it
// whenever something a card keeps has changed: the meetings, the project colour, the rights or the
// language. Before the first successful load the list stays empty, without the note.
void ProjectDetailScreen::rebuildCards()
{
    // The pointers are dropped before the widgets go, so that refresh() cannot reach a card that
    // is about to be deleted.
    m_cards.clear();
    m_empty = nullptr;
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater() lets a card finish an event or signal it is still handling. Until then
            // it remains a child of the list, so it is hidden at once.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands over the layout item, which has to be deleted apart from its widget.
        delete item;
    }
    if (!m_page)
        return;
    if (m_page->meetings.isEmpty()) {
        auto* box = new QWidget(m_list);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 16, 0, 16);
        boxLayout->setSpacing(4);
        m_empty = detailText(TextStyle::BodyMedium, box);
        m_empty->setObjectName(u"projectMeetingsEmpty"_s);
        m_empty->setText(L::pick(u"In diesem Projekt liegt noch kein Meeting."_s, u"This project has no meetings yet."_s));
        auto* hint = detailText(TextStyle::BodySmall, box, true);
        hint->setText(L::pick(u"Öffnen Sie ein Meeting und wählen Sie dort dieses Projekt aus."_s,
            u"Open a meeting and select this project there."_s));
        boxLayout->addWidget(m_empty);
        boxLayout->addWidget(hint);
        m_listLayout->addWidget(box);
        return;
    }
    const bool anyOwner = std::any_of(m_page->meetings.cbegin(), m_page->meetings.cend(),
        [](const meetings::Meeting& meeting) { return meeting.owner.has_value(); });
    const QColor dot = projects::projectDotColor(m_project.color);
    const rights::UserRights user = RightsScope::of(this);
    // Managing the project feeds into the permissions for each meeting, which is why
    // reloadMembership() rebuilds the cards too.
    const bool manages = mayManage();
    for (const meetings::Meeting& meeting : std::as_const(m_page->meetings)) {
        auto* card = new ProjectMeetingCard(meeting, dot, anyOwner, m_list);
        MeetingActionsState state;
        state.permissions = meetings::MeetingPermissions::of(user.id, meeting, manages);
        state.hasProject = true;
        state.projectsLoaded = true;
        card->actions()->setState(state);
        card->actions()->setEnabled(!m_busy);
        // The meeting is captured by value: m_page may be replaced while the card still exists,
        // and a reference into it would then dangle.
        connect(card->actions(), &MeetingActionsMenu::selected, this,
            [this, meeting](MeetingAction action) { runAction(meeting, action); });
        connect(card, &QAbstractButton::clicked, this, [this, meeting] {
            if (m_in.openMeeting && m_page)
                m_in.openMeeting(meeting, m_page->meetings);
        });
        m_listLayout->addWidget(card);
        m_cards << card;
    }
    // Tab goes from "Start recording" through each card and its menu, top to bottom.
    QWidget* previous = m_start;
    for (ProjectMeetingCard* card : std::as_const(m_cards)) {
        QWidget::setTabOrder(previous, card);
        QWidget::setTabOrder(card, card->actions());
        previous = card->actions();
    }
}

// Ends an action with an error: it keeps the exception together with a function that words it, and
// releases the screen, so callers need no setBusy(false). The context goes to the wording along
// with the exception.
void ProjectDetailScreen::fail(std::exception_ptr failure, const QString& context)
{
    m_failure = failure;
    m_wording = projects::oncePerLanguage([failure, context] { return projects::projectFriendlyError(failure, context); });
    m_busy = false;
    refresh();
}

// For errors found by the screen itself: there is no exception to keep, just the wording. Like
// fail(), it ends the busy state.
void ProjectDetailScreen::failWith(std::function<friendly_errors::FriendlyError()> wording)
{
    m_failure = nullptr;
    m_wording = std::move(wording);
    m_busy = false;
    refresh();
}

void ProjectDetailScreen::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

void ProjectDetailScreen::tellChanged()
{
    if (m_in.changed)
        m_in.changed();
}

void ProjectDetailScreen::tellGone()
{
    if (m_in.gone)
        m_in.gone();
}

// Fetches everything the screen shows and swaps it in once all of it has arrived. A failure leaves
// the previous project, list and members in place and shows the error above them. With keepError,
// a successful reload leaves the current error standing; deleteProject() uses that so its message
// survives the reload after it.
QCoro::Task<> ProjectDetailScreen::load(bool keepError)
{
    // Each call takes a new number. If a second load starts while the first one waits, the first
    // finds its number outdated and drops its results, so late answers cannot overwrite newer
    // ones.
    const int generation = ++m_generation;
    const QPointer<ProjectDetailScreen> self(this);
    m_loading = true;
    refresh();
    // Copies in the coroutine frame, so the requests do not depend on the screen's own members
    // while they run.
    const knowledge::ProjectsClient client = m_projects;
    const QString id = m_project.id;
    // The three requests run side by side; each is awaited, whatever the others did.
    auto projectTask = client.get(id);
    auto pageTask = client.allSessions(id);
    auto membersTask = membershipOrEmpty(client, id);
    std::optional<knowledge::Project> project;
    std::optional<meetings::MeetingPage> page;
    std::exception_ptr failure;
    try {
        project = co_await std::move(projectTask);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        page = co_await std::move(pageTask);
    } catch (...) {
        // The first failure is the one reported; later ones must not replace it.
        if (!failure)
            failure = std::current_exception();
    }
    std::optional<knowledge::ProjectMembership> membership;
    try {
        membership = co_await std::move(membersTask);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    // An outdated load leaves m_loading set on purpose: the newer load is still running and clears
    // it itself.
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const meetings::MeetingNotFoundException&) {
            refresh();
            tellChanged();
            tellGone();
        } catch (const meetings::MeetingException&) {
            fail(failure);
        } catch (...) {
            fail(failure);
        }
        Q_EMIT refreshed();
        co_return;
    }
    // The three fields change together, with no wait between them, so cards are not built from a
    // new list and old members.
    m_project = *project;
    m_page = std::move(page);
    m_membership = std::move(membership);
    if (!keepError) {
        m_failure = nullptr;
        m_wording = nullptr;
    }
    rebuildCards();
    refresh();
    Q_EMIT refreshed();
}

// Fetches just the members after one of them has changed. Unlike membershipOrEmpty() it lets a
// failure through, and sendMemberChange() and removeMember() turn that into the error card.
QCoro::Task<> ProjectDetailScreen::reloadMembership()
{
    const QPointer<ProjectDetailScreen> self(this);
    const knowledge::ProjectsClient client = m_projects;
    auto task = client.members(m_project.id);
    knowledge::ProjectMembership membership = co_await std::move(task);
    if (!self)
        co_return;
    m_membership = std::move(membership);
    rebuildCards();
    refresh();
}

MeetingActionFlow ProjectDetailScreen::actionFlow()
{
    MeetingActionFlow flow(this, m_in.connection);
    // The callback marks the screen as busy once a flow sends its request, so the screen is not
    // locked while a dialog of that flow is merely open.
    flow.setSending([this] { setBusy(true); });
    return flow;
}

// Runs the chosen entry of a card's menu. The meeting comes by value because the card it belongs
// to can be deleted while the coroutine waits. Rename, assign, detach and delete say whether
// something changed, and only then are the host told and the list loaded again.
QCoro::Task<> ProjectDetailScreen::runAction(meetings::Meeting meeting, MeetingAction action)
{
    if (m_busy)
        co_return;
    const QPointer<ProjectDetailScreen> self(this);
    // Lives in this frame: the flow's tasks refer to it until they end.
    MeetingActionFlow actions = actionFlow();
    bool changed = false;
    try {
        switch (action) {
        case MeetingAction::rename: {
            auto flow = actions.rename(meeting);
            changed = (co_await std::move(flow)).has_value();
            break;
        }
        case MeetingAction::assignProject: {
            const knowledge::ProjectsClient client = m_projects;
            // The projects on offer are fetched for each dialog, so newly created ones appear in
            // it.
            auto listing = client.list();
            const knowledge::ProjectPage projects = co_await std::move(listing);
            if (!self)
                co_return;
            auto flow = actions.assignProject(meeting, projects.projects);
            changed = (co_await std::move(flow)).has_value();
            break;
        }
        case MeetingAction::share: {
            auto flow = actions.share(meeting.id);
            co_await std::move(flow);
            break;
        }
        // Export runs no flow here: it opens the meeting, with the whole list as on a click on the
        // card.
        case MeetingAction::exportMeeting:
            if (m_in.openMeeting && m_page)
                m_in.openMeeting(meeting, m_page->meetings);
            co_return;
        case MeetingAction::detach: {
            auto flow = actions.detach(meeting);
            changed = co_await std::move(flow);
            break;
        }
        case MeetingAction::deleteMeeting: {
            auto flow = actions.deleteMeeting(meeting.id);
            changed = co_await std::move(flow);
            break;
        }
        }
    } catch (const meetings::MeetingException&) {
        if (!self)
            co_return;
        fail(std::current_exception());
        Q_EMIT refreshed();
        co_return;
    }
    if (!self || !changed)
        co_return;
    setBusy(false);
    tellChanged();
    // The list is fetched again instead of patched, because a meeting may have left the project or
    // been deleted.
    auto reloading = load();
    co_await std::move(reloading);
}

// Opens the form for name, description and colour, with an editable members section inside. Member
// changes are sent at once by their own coroutines, so cancelling the form discards just the draft
// of the other fields. m_busy stays off while the form is open; otherwise those member actions
// would turn themselves away.
QCoro::Task<> ProjectDetailScreen::manage()
{
    if (m_busy || m_loading || !mayManage())
        co_return;
    const QPointer<ProjectDetailScreen> self(this);
    auto* section = new ProjectMembersSection(true);
    connect(section, &ProjectMembersSection::addRequested, this, [this] { addMember(); });
    connect(section, &ProjectMembersSection::roleChosen, this,
        [this](const knowledge::ProjectMember& member, const QString& role) { changeRole(member, role); });
    connect(section, &ProjectMembersSection::removeRequested, this,
        [this](const knowledge::ProjectMember& member) { removeMember(member); });
    // From here on refresh() keeps this section up to date as well.
    m_dialogMembers = section;
    section->setMembership(m_membership, m_busy);
    auto form = showProjectForm(this, m_project, section);
    const std::optional<ProjectDraft> draft = co_await std::move(form);
    // No draft means that the form was closed without saving.
    if (!self || !draft)
        co_return;
    setBusy(true);
    try {
        const knowledge::ProjectsClient client = m_projects;
        auto task = client.update(m_project.id, draft->color, draft->description, draft->name);
        knowledge::Project updated = co_await std::move(task);
        if (!self)
            co_return;
        m_project = std::move(updated);
        setBusy(false);
        // The cards hold the dot colour they were made with, so a new project colour needs new
        // cards.
        rebuildCards();
        tellChanged();
    } catch (const meetings::MeetingNotFoundException&) {
        if (!self)
            co_return;
        setBusy(false);
        tellChanged();
        tellGone();
    } catch (const meetings::MeetingException&) {
        if (!self)
            co_return;
        fail(std::current_exception());
    }
    Q_EMIT refreshed();
}

// True only when the user confirms and the screen still exists. Closing the dialog without an
// answer counts as no.
QCoro::Task<bool> ProjectDetailScreen::confirmGivingUpLead()
{
    const QPointer<ProjectDetailScreen> self(this);
    auto dialog = controls::showConfirmDialog(this,
        { .title = L::pick(u"Leitung abgeben?"_s, u"Give up lead role?"_s),
            .body = L::pick(
                u"Sie geben Ihre Leitungsrolle in diesem Projekt ab. Danach können Sie Mitglieder nicht mehr ändern."_s,
                u"You are giving up your lead role in this project. Afterwards you can no longer change members."_s),
            .confirmLabel = L::pick(u"Leitung abgeben"_s, u"Give up lead"_s),
            .icon = projectIcon(ProjectIcon::lock, theme::colors().onError),
            .destructive = true });
    const std::optional<bool> answer = co_await std::move(dialog);
    co_return self && answer.value_or(false);
}

// Leads through choosing a user and then a role, and sends the change at the end; leaving either
// step ends it without a request. A problem with the user list appears in a notice dialog rather
// than on the error card, since this usually starts from the open form.
QCoro::Task<> ProjectDetailScreen::addMember()
{
    if (m_busy || !m_membership)
        co_return;
    const QPointer<ProjectDetailScreen> self(this);
    QWidget* anchor = this;
    QList<rights::SelectableUser> available;
    std::exception_ptr failure;
    try {
        const rights::RightsClient client = m_rights;
        auto task = client.selectableUsers();
        const QList<rights::SelectableUser> users = co_await std::move(task);
        if (!self)
            co_return;
        for (const rights::SelectableUser& user : users) {
            // People who already belong to the project are left out: with users a, b, c and
            // members a, c, only b is offered.
            const bool member = std::any_of(m_membership->members.cbegin(), m_membership->members.cend(),
                [&user](const knowledge::ProjectMember& m) { return m.username == user.username; });
            if (!member)
                available << user;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    const QString title = L::pick(u"Mitglied hinzufügen"_s, u"Add member"_s);
    if (failure || available.isEmpty()) {
        const QString text = failure
            ? projects::projectFriendlyError(failure, u"projektmitglieder"_s).combined()
            : L::pick(u"Noch keine Nutzer außer Ihrem eigenen Konto."_s, u"No users yet apart from your own account."_s);
        auto notice = controls::showNoticeDialog(
            anchor, { .title = title, .text = text, .buttonLabel = L::pick(u"Schließen"_s, u"Close"_s), .icon = {} });
        co_await std::move(notice);
        co_return;
    }
    controls::SearchableSelectOptions options;
    options.title = title;
    options.searchHint = L::pick(u"Nutzer wählen"_s, u"Choose user"_s);
    for (const rights::SelectableUser& user : std::as_const(available)) {
        // A missing or blank display name falls back to the user name, so no entry lacks a label.
        // The user name is also the key that the selection returns.
        const QString display = user.displayName.value_or(QString()).trimmed();
        const QString label = display.isEmpty() ? user.username : display;
        options.items.append({ user.username, label, memberAvatarIcon(label, user.avatar) });
    }
    auto pick = controls::showSearchableSelect(anchor, options);
    const std::optional<QString> username = co_await std::move(pick);
    if (!self || !username)
        co_return;
    auto asking = askRole(anchor);
    const std::optional<QString> role = co_await std::move(asking);
    if (!self || !role)
        co_return;
    auto sending = sendMemberChange(
        [id = m_project.id, role = *role, username = *username](const knowledge::ProjectsClient& client) {
            return client.addMember(id, role, username);
        });
    co_await std::move(sending);
}

QCoro::Task<> ProjectDetailScreen::changeRole(knowledge::ProjectMember member, QString role)
{
    // Choosing the role a member already has sends nothing.
    if (m_busy || normalRole(member.role) == role)
        co_return;
    const QPointer<ProjectDetailScreen> self(this);
    // Asks only when users take the lead role from themselves, since afterwards they cannot undo
    // it here. Changing another lead to "member" goes ahead without a question.
    if (isMe(member) && member.isLead() && role != u"lead"_s) {
        auto asking = confirmGivingUpLead();
        const bool goAhead = co_await std::move(asking);
        if (!self || !goAhead) {
            if (self)
                refresh(); // the menu shows the unchanged role again
            co_return;
        }
    }
    auto sending = sendMemberChange(
        [id = m_project.id, memberId = member.id, role](const knowledge::ProjectsClient& client) {
            return client.setMemberRole(id, memberId, role);
        });
    co_await std::move(sending);
}

// The common path for adding a member and changing a role: send, reload the members, tell the
// host. The function is taken by value, so the coroutine frame keeps it for as long as the request
// runs.
QCoro::Task<> ProjectDetailScreen::sendMemberChange(
    std::function<QCoro::Task<>(const knowledge::ProjectsClient&)> send)
{
    const QPointer<ProjectDetailScreen> self(this);
    setBusy(true);
    try {
        const knowledge::ProjectsClient client = m_projects;
        auto task = send(client);
        co_await std::move(task);
        if (!self)
            co_return;
        // The screen stays busy during the reload, so no second change can start from the outdated
        // member list. If the reload fails, the error card appears although the change itself went
        // through.
        auto reloading = reloadMembership();
        co_await std::move(reloading);
        if (!self)
            co_return;
        setBusy(false);
        tellChanged();
    } catch (const meetings::MeetingException&) {
        if (!self)
            co_return;
        fail(std::current_exception(), u"projektmitglieder"_s);
    }
    Q_EMIT refreshed();
}

// Removes a member, or lets users leave the project themselves. It does not use sendMemberChange()
// because "not found" has its own meaning here: after leaving, even the reload of the members may
// no longer find the project.
QCoro::Task<> ProjectDetailScreen::removeMember(knowledge::ProjectMember member)
{
    if (m_busy)
        co_return;
    const QPointer<ProjectDetailScreen> self(this);
    // Leaving asks first only if it costs the user the control over the project; someone who
    // cannot manage it gets no question at this point.
    if (isMe(member) && mayManage()) {
        auto asking = confirmGivingUpLead();
        const bool goAhead = co_await std::move(asking);
        if (!self || !goAhead)
            co_return;
    }
    setBusy(true);
    try {
        const knowledge::ProjectsClient client = m_projects;
        auto task = client.removeMember(m_project.id, member.id);
        co_await std::move(task);
        if (!self)
            co_return;
        auto reloading = reloadMembership();
        co_await std::move(reloading);
        if (!self)
            co_return;
        setBusy(false);
        tellChanged();
    } catch (const meetings::MeetingNotFoundException&) {
        if (!self)
            co_return;
        // Leaving the project can take it out of sight.
        setBusy(false);
        tellChanged();
        tellGone();
    } catch (const meetings::MeetingException&) {
        if (!self)
            co_return;
        fail(std::current_exception(), u"projektmitglieder"_s);
    }
    Q_EMIT refreshed();
}

// Deletes the project together with its meetings, but only those the user has agreed to. The list
// is therefore checked twice: before the question it must be complete, and after the answer it
// must still hold the same meetings.
QCoro::Task<> ProjectDetailScreen::deleteProject()
{
    if (m_busy || m_loading || !m_page)
        co_return;
    const QPointer<ProjectDetailScreen> self(this);
    // With 100 meetings loaded out of 120, the question would name too small a number, so it is
    // not asked at all.
    if (m_page->meetings.size() < m_page->total) {
        failWith([] {
            return friendly_errors::FriendlyError { L::pick(
                u"Es konnten nicht alle Meetings des Projekts geladen werden. Bitte laden Sie neu, bevor Sie löschen."_s,
                u"Not all meetings in this project could be loaded. Please reload before deleting."_s) };
        });
        Q_EMIT refreshed();
        co_return;
    }
    // The ids are copied before the question, since a reload can replace m_page while the dialog
    // is open. This copy stands for what was confirmed.
    QStringList counted;
    for (const meetings::Meeting& meeting : std::as_const(m_page->meetings))
        counted << meeting.id;
    auto dialog = controls::showConfirmDialog(this,
        { .title = L::pick(u"Projekt löschen?"_s, u"Delete project?"_s),
            .body = projects::deleteProjectText(m_project.name, counted.size()),
            .confirmLabel = L::pick(u"Löschen"_s, u"Delete"_s),
            .icon = detailIcon(DetailIcon::deleteBin, theme::colors().onError),
            .destructive = true });
    const std::optional<bool> answer = co_await std::move(dialog);
    if (!self || !answer.value_or(false))
        co_return;
    setBusy(true);
    const knowledge::ProjectsClient client = m_projects;
    const QString id = m_project.id;
    try {
        // What the device holds now must be what was confirmed: a meeting added since is never
        // deleted unasked, nor left behind to block the project's own deletion.
        auto fetching = client.allSessions(id);
        const meetings::MeetingPage now = co_await std::move(fetching);
        if (!self)
            co_return;
        QStringList present;
        for (const meetings::Meeting& meeting : now.meetings)
            present << meeting.id;
        // Compared as sets, since order does not matter: {a, b} against {b, a} is fine, while {a,
        // b} against {a, b, c} or {a} stops here. An incomplete answer stops as well, because the
        // missing meetings cannot be compared.
        if (now.total > now.meetings.size()
            || QSet<QString>(present.cbegin(), present.cend()) != QSet<QString>(counted.cbegin(), counted.cend())) {
            failWith([] {
                return friendly_errors::FriendlyError { L::pick(
                    u"Die Meetings im Projekt haben sich geändert. Es wurde nichts gelöscht. Bitte prüfen Sie die Liste und löschen Sie erneut."_s,
                    u"The meetings in this project have changed. Nothing was deleted. Please check the list and delete again."_s) };
            });
            // The reload shows the changed list, and keeping the error leaves the reason visible
            // above it. load() emits refreshed() itself, so it is not repeated here.
            auto reloading = load(true);
            co_await std::move(reloading);
            co_return;
        }
        // The confirmed ids are passed on, not the freshly fetched list.
        auto cascade = knowledge::deleteProjectWithSessions(client, meetings::SessionsClient(m_in.connection), id, counted);
        const knowledge::CascadeOutcome outcome = co_await std::move(cascade);
        if (!self)
            co_return;
        if (outcome.succeeded()) {
            setBusy(false);
            Q_EMIT refreshed();
            tellChanged();
            tellGone();
            co_return;
        }
        // The hint says why in the user's words: the device clients' own texts are for the log.
        const auto why = projects::oncePerLanguage(
            [failure = outcome.failure] { return projects::projectFriendlyError(failure, u"projekte"_s); });
        failWith([outcome, why] {
            // The title describes how far the deletion got. The second line is the friendly title
            // of the exception if there was one, otherwise the outcome's own message.
            return friendly_errors::FriendlyError { projects::cascadeFailureTitle(outcome),
                outcome.failure ? std::optional<QString>(why().title) : outcome.failureMessage() };
        });
        // Even a deletion that stopped partway has changed the host's data as soon as one meeting
        // is gone. The project itself remains, so tellGone() is not called.
        if (outcome.meetingsDeleted > 0)
            tellChanged();
        auto reloading = load(true);
        co_await std::move(reloading);
    } catch (const std::exception&) {
        if (!self)
            co_return;
        fail(std::current_exception());
        Q_EMIT refreshed();
    }
}

} // namespace mebrix::screens
