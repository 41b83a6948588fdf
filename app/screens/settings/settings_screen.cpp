/*
 * Shows all settings on one scrolling page, with a jump column floating beside it on wide windows.
 * The constructor builds the page once and fills the maps of sections, headings and bodies that
 * the translation, rights, jump and scroll code then work on. Jumping and scrolling by hand both
 * end in m_current and the column's highlight, and flags keep one from answering the other.
 * Sign-out and disconnect share one coroutine that asks, runs the exit, and then either shows the
 * failure on the device card or goes back to the start.
 */
#include "screens/settings/settings_screen.h"

#include "screens/settings_cards/profile_card.h"

#include "l10n/active_language.h"
#include "l10n/l.h"
#include "recording/recording_session.h"
#include "screens/settings/account_exit.h"
#include "screens/settings/administration_entry.h"
#include "screens/settings/device_connection_card.h"
#include "screens/settings/jump_column.h"
#include "screens/settings/settings_icons.h"
#include "screens/settings/technical_details_card.h"
#include "screens/settings_cards/profile_card.h"
#include "screens/shell/needs_device.h"
#include "screens/shell/reachability_scope.h"
#include "screens/shell/rights_scope.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"
#include "theme/system_appearance.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

namespace {

// Both values are used outside the layout too: fitColumn() subtracts pageMargin twice, while
// placeJumpColumn(), jumpTo() and followScroll() count with pageTop. The layout and these must
// stay in step.
constexpr int pageMargin = 32;
constexpr int pageTop = 24;

// Plain text format keeps the label from reading markup in the strings it is given.
QLabel* plainLabel(TextStyle style, QWidget* parent, bool muted = false)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(MebrixTypography::font(style));
    if (muted)
        label->setProperty("muted", true);
    return label;
}

} // namespace

// Several members are parents of later ones (m_page of m_column, m_column of m_title). C++
// initialises members in the order of their declaration in the class, not of this list, so the
// declarations must keep that order. m_page starts without a parent and is owned by the scroll
// area after setWidget().
SettingsScreen::SettingsScreen(
    ConnectedAppliance appliance, pairing::PairingService pairing, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_appliance(std::move(appliance))
    , m_pairing(std::move(pairing))
    , m_actions(std::move(actions))
    // Made first, so that Tab reaches the jump column before the settings.
    , m_jump(new JumpColumn([this](SettingsSection section) { jumpTo(section); }, this))
    , m_scroll(new QScrollArea(this))
    , m_page(new QWidget)
    , m_jumpSpace(new QWidget(m_page))
    , m_column(new QWidget(m_page))
    , m_title(plainLabel(TextStyle::DisplaySmall, m_column))
{
    setObjectName(u"settingsScreen"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes to the controls; the view follows the focus.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_page);
    m_page->setObjectName(u"settingsPage"_s);

    // The jump column stays put while the settings scroll: it floats over the space kept for it.
    auto* row = new QHBoxLayout(m_page);
    row->setContentsMargins(pageMargin, pageTop, pageMargin, 48);
    row->setSpacing(0);
    row->addStretch(1);
    m_jumpSpace->setFixedWidth(JumpColumn::columnWidth);
    row->addWidget(m_jumpSpace);
    row->addWidget(m_column, 100);
    row->addStretch(1);
    // The space can be moved by the layout, and the viewport can be resized by a scroll bar
    // appearing, without a resize of the screen itself. eventFilter() catches both.
    m_jumpSpace->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);
    // Being created first puts the column beneath the scroll area. Raising it changes the stacking
    // but leaves the tab order alone.
    m_jump->raise();

    // Has to come before retranslate() and refreshRights(): the first walks the maps filled here,
    // the second uses the admin section without a null check.
    build();

    // Scrolling by hand moves the highlight along; a jump has already set it.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_jumping && !isScrolling())
            followScroll(value);
    });
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, &SettingsScreen::retranslate);
    retranslate();
    // The rights scope is found at once, or once the screen sits inside the shell.
    const auto watchRights = [this] {
        // This can run twice and find the same scope both times; the unique connection keeps
        // refreshRights() from being called twice per change.
        if (RightsScope* scope = RightsScope::find(this))
            connect(scope, &RightsScope::changed, this, &SettingsScreen::refreshRights, Qt::UniqueConnection);
        refreshRights();
    };
    QTimer::singleShot(0, this, watchRights);
    watchRights();
}

SettingsScreen::~SettingsScreen() = default;

// Each section gets an anchor and a heading, even when it has no body; m_bodies holds only those
// with one. The device, technical and admin bodies are made here, the others by the card factory.
void SettingsScreen::build()
{
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_title);
    m_title->setAccessibleName(QString());

    const SettingsCardContext context { m_appliance, m_actions.rightsChanged };
    for (const SettingsGroup group : allSettingsGroups()) {
        column->addSpacing(28);
        QLabel* title = plainLabel(TextStyle::TitleMedium, m_column);
        title->setObjectName(u"groupTitle-"_s + QString::number(int(group)));
        QLabel* hint = plainLabel(TextStyle::BodySmall, m_column, true);
        column->addWidget(title);
        column->addSpacing(2);
        column->addWidget(hint);
        m_groupTitles.insert(group, title);
        m_groupHints.insert(group, hint);
        for (const SettingsSection section : settingsSectionsOf(group)) {
            column->addSpacing(16);
            QWidget* body = nullptr;
            switch (section) {
            case SettingsSection::device: {
                // The callbacks hold a guarded pointer, so they do nothing once the screen is
                // gone.
                const QPointer<SettingsScreen> self(this);
                m_deviceCard = new DeviceConnectionCard(
                    m_appliance.name(),
                    [self] {
                        if (self)
                            self->signOut();
                    },
                    [self] {
                        if (self)
                            self->disconnectDevice();
                    });
                // Wires the check once, while the card still has no parent; addSection() gives it
                // one afterwards.
                if (m_actions.connectionCheck)
                    m_actions.connectionCheck(m_deviceCard, m_appliance);
                // Dimmed while the device does not answer, but still usable: sign-out,
                // disconnect and the check need no answer, and are what helps then.
                m_deviceDimmer = new QGraphicsOpacityEffect(m_deviceCard);
                m_deviceDimmer->setOpacity(1.0);
                // The enabled flag doubles as the dimmed state that isDeviceCardDimmed() reads,
                // and a disabled effect leaves the card painted normally. The card counts as
                // reachable until the watch reports otherwise.
                m_deviceDimmer->setEnabled(false);
                m_deviceCard->setGraphicsEffect(m_deviceDimmer);
                new ReachabilityWatch(m_deviceCard, [dimmer = QPointer(m_deviceDimmer)](bool reachable) {
                    if (!dimmer)
                        return;
                    dimmer->setOpacity(reachable ? 1.0 : NeedsDevice::dimmedOpacity);
                    dimmer->setEnabled(!reachable);
                });
                body = m_deviceCard;
                break;
            }
            case SettingsSection::technical:
                m_technical = new TechnicalDetailsCard(m_appliance.connection);
                body = m_technical;
                break;
            case SettingsSection::admin: {
                const QPointer<SettingsScreen> self(this);
                m_admin = new AdministrationEntry([self] {
                    if (self && self->m_actions.goToAdministration)
                        self->m_actions.goToAdministration();
                });
                body = m_admin;
                break;
            }
            default:
                // An unset factory or a null result leaves the section with its heading only. No
                // parent is passed, because addSection() reparents the body.
                body = m_actions.cards ? m_actions.cards(section, context, nullptr) : nullptr;
                break;
            }
            if (body)
                m_bodies.insert(section, body);
            addSection(column, section, body);
        }
    }
    column->addStretch(1);
}

// The anchor wraps heading and body. jumpTo() and followScroll() measure its position, and
// refreshRights() hides the whole section through it.
QWidget* SettingsScreen::addSection(QVBoxLayout* column, SettingsSection section, QWidget* body)
{
    auto* anchor = new QWidget(m_column);
    anchor->setObjectName(u"section-"_s + settingsSectionKey(section));
    auto* layout = new QVBoxLayout(anchor);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel* heading = plainLabel(TextStyle::LabelLarge, anchor);
    heading->setObjectName(u"heading-"_s + settingsSectionKey(section));
    layout->addWidget(heading);
    if (body) {
        body->setParent(anchor);
        layout->addWidget(body);
    }
    column->addWidget(anchor);
    m_sections.insert(section, anchor);
    m_headings.insert(section, heading);
    return anchor;
}

void SettingsScreen::retranslate()
{
    m_title->setText(L::pick(u"Einstellungen"_s, u"Settings"_s));
    for (auto it = m_groupTitles.cbegin(); it != m_groupTitles.cend(); ++it) {
        it.value()->setText(settingsGroupLabel(it.key()));
        const QString hint = settingsGroupHint(it.key());
        m_groupHints.value(it.key())->setText(hint);
        // A group without a hint hides the label so that no empty line stays behind.
        m_groupHints.value(it.key())->setVisible(!hint.isEmpty());
    }
    for (auto it = m_headings.cbegin(); it != m_headings.cend(); ++it)
        it.value()->setText(settingsSectionLabel(it.key()));
}

void SettingsScreen::refreshRights()
{
    // Administration needs both a place to go and the right to manage users. The jump entry and
    // the section are switched together, so neither is offered without the other.
    const bool admin = m_actions.goToAdministration && RightsScope::of(this).mayManageUsers();
    m_jump->setAdminShown(admin);
    m_sections.value(SettingsSection::admin)->setVisible(admin);
    // The factory returns a plain QWidget, so the profile card is searched by type; with another
    // factory there may be none.
    if (auto* profile = findChild<ProfileCard*>())
        profile->setRights(RightsScope::of(this));
    placeJumpColumn();
}

bool SettingsScreen::isJumpColumnShown() const
{
    return !m_jump->isHidden() && !m_jumpSpace->isHidden();
}

void SettingsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Visibility is settled first, because fitColumn() reads whether the space is hidden and
    // placeJumpColumn() returns early for a hidden column.
    const bool wide = width() >= jumpColumnFromWidth;
    m_jumpSpace->setVisible(wide);
    m_jump->setVisible(wide);
    fitColumn();
    placeJumpColumn();
}

void SettingsScreen::fitColumn()
{
    // All the width there is, up to the limit; what is left centres the two columns.
    const int jump = m_jumpSpace->isHidden() ? 0 : JumpColumn::columnWidth;
    const int available = m_scroll->viewport()->width() - 2 * pageMargin - jump;
    // With a viewport of 1000 and the jump column shown, 1000 - 64 - 232 = 704 is available, or
    // 936 without it, before the upper limit applies. The lower bound of 0 covers a viewport
    // narrower than the margins.
    m_column->setFixedWidth(std::clamp(available, 0, contentMaxWidth));
}

bool SettingsScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_jumpSpace && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeJumpColumn();
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        fitColumn();
    return QWidget::eventFilter(watched, event);
}

void SettingsScreen::placeJumpColumn()
{
    if (m_jump->isHidden())
        return;
    const QPoint viewportTop = m_scroll->viewport()->mapTo(this, QPoint(0, 0));
    // The horizontal position is taken from the page, which does not scroll sideways. The vertical
    // one ignores the page and uses the viewport, which is what keeps the column still while the
    // page scrolls.
    const int x = m_jumpSpace->mapTo(m_page, QPoint(0, 0)).x() + viewportTop.x();
    const int y = viewportTop.y() + pageTop;
    m_jump->setGeometry(x, y, JumpColumn::columnWidth, std::max(0, height() - y));
}

void SettingsScreen::jumpTo(SettingsSection section)
{
    // Administration is left to the callback, so the highlight stays on the section that was
    // current.
    if (section == SettingsSection::admin) {
        if (m_actions.goToAdministration)
            m_actions.goToAdministration();
        return;
    }
    QWidget* anchor = m_sections.value(section);
    if (!anchor)
        return;
    m_current = section;
    m_jump->setCurrent(section);
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // Leaves pageTop above the heading: an anchor at 900 scrolls to 876. Near the end of the page
    // the bar's maximum wins, and the chosen section stays highlighted although it is not at the
    // top.
    const int target = std::clamp(anchor->mapTo(m_page, QPoint(0, 0)).y() - pageTop, bar->minimum(), bar->maximum());
    // A jump during a running one must end the old animation first, or both would move the same
    // scroll bar.
    if (m_scrollAnimation)
        m_scrollAnimation->stop();
    if (theme::reducedMotion() || !isVisible()) {
        // setValue() emits valueChanged before it returns, so the flag covers just that signal and
        // followScroll() does not replace the chosen section.
        m_jumping = true;
        bar->setValue(target);
        m_jumping = false;
        return;
    }
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(scrollMs);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    m_scrollAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SettingsScreen::followScroll(int value)
{
    // The section whose heading has passed the upper third of the view.
    const int line = value + pageTop + m_scroll->viewport()->height() / 3;
    std::optional<SettingsSection> passed;
    for (auto it = m_sections.cbegin(); it != m_sections.cend(); ++it) {
        if (it.key() == SettingsSection::admin || it.value()->isHidden())
            continue;
        if (it.value()->mapTo(m_page, QPoint(0, 0)).y() <= line)
            passed = it.key();
    }
    // At the very top the first section counts, however short the ones below it are.
    const SettingsSection section
        = value <= m_scroll->verticalScrollBar()->minimum() ? SettingsSection::profile : passed.value_or(SettingsSection::profile);
    if (section == m_current)
        return;
    m_current = section;
    m_jump->setCurrent(section);
}

bool SettingsScreen::isDeviceCardDimmed() const
{
    return m_deviceDimmer && m_deviceDimmer->isEnabled();
}

bool SettingsScreen::isScrolling() const
{
    return m_scrollAnimation && m_scrollAnimation->state() == QAbstractAnimation::Running;
}

void SettingsScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_deviceCard->setBusy(busy);
}

QCoro::Task<> SettingsScreen::signOut()
{
    // Looked up before the question is asked, so that the question can take a running recording
    // into account.
    recording::RecordingSession* session = m_actions.recording ? m_actions.recording() : nullptr;
    const bool recordingRuns = session && session->isActive();
    const QPointer<QWidget> anchor(this);
    return leave([anchor, recordingRuns] { return askToSignOut(anchor, recordingRuns); }, &signOutOfDevice);
}

QCoro::Task<> SettingsScreen::disconnectDevice()
{
    const QPointer<QWidget> anchor(this);
    return leave([anchor] { return askToDisconnect(anchor); }, &disconnectFromDevice);
}

// Takes the question as a callable by value, which keeps its captures alive in the coroutine while
// it is suspended. m_asking turns away a second start while the question is open, m_busy while the
// exit runs. After each wait the guarded pointer is tested before a member is touched, as the
// screen may have been destroyed meanwhile.
QCoro::Task<> SettingsScreen::leave(std::function<QCoro::Task<bool>()> ask, QCoro::Task<> (*exit)(AccountExit))
{
    if (m_busy || m_asking)
        co_return;
    const QPointer<SettingsScreen> self(this);
    // Every question first: nothing stops before the user has agreed to all of it.
    m_asking = true;
    auto asking = ask();
    const bool agreed = co_await std::move(asking);
    if (!self)
        co_return;
    // Cleared for both answers, so that a declined question can be asked again.
    m_asking = false;
    if (!agreed)
        co_return;
    setBusy(true);
    // A failure from an earlier attempt is taken off the card before the new one starts.
    m_failure = nullptr;
    m_deviceCard->setFailure(nullptr);
    std::exception_ptr failure;
    try {
        auto leaving = exit(AccountExit { m_appliance.peer, m_pairing, m_actions.recording });
        co_await std::move(leaving);
    } catch (...) {
        // Kept instead of passed on, so the card can show it. If the screen is gone by then, it is
        // dropped.
        failure = std::current_exception();
    }
    if (self)
        finishExit(failure);
}

// After a failure the buttons come back for another try. After success the screen stays busy, so
// no second exit can start while backToStart leads away.
void SettingsScreen::finishExit(std::exception_ptr failure)
{
    if (failure) {
        m_failure = failure;
        m_deviceCard->setFailure(failure);
        setBusy(false);
        return;
    }
    if (m_actions.backToStart)
        m_actions.backToStart();
}

} // namespace mebrix::screens
