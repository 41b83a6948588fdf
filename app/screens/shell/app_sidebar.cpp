/*
 * Builds the shell's navigation column and keeps it in step with language, theme, rights,
 * recording state and the open area. Clicks travel outward through the actions handed in at
 * construction, and the highlight comes back through setNavigation, so the caller decides which
 * entry is marked. Texts, coloured icons and everything that depends on the user's rights pass
 * through retranslate, which runs once at construction and again on each language or theme change.
 * The resize handle reports mouse movement as small steps; the sidebar adds them up within its
 * limits and stores the width when the drag ends.
 */
#include "screens/shell/app_sidebar.h"

#include "controls/app_button.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "screens/shell/rights_scope.h"
#include "screens/shell/screen_frame.h"
#include "screens/shell/shell_icons.h"
#include "screens/shell/sidebar_meetings.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"
#include "widgets/mebrix_avatar.h"
#include "widgets/mebrix_logo.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace mebrix::screens {

using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

namespace {

// The connection's status dot.
class StatusDot final : public QWidget {
public:
    explicit StatusDot(QWidget* parent)
        : QWidget(parent)
    {
        // The circle has a radius of 4.5 around the centre (6, 6), so it spans 1.5 to 10.5 and
        // leaves room for its smoothed edge.
        setFixedSize(12, 12);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::colors().success);
        p.drawEllipse(QRectF(rect()).center(), 4.5, 4.5);
    }
};

} // namespace

NavItem::NavItem(ShellIcon icon, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
{
    // Strong focus lets the entry be reached by Tab as well as by click; paintEvent draws the
    // focus ring for it.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Hover events are what event() listens for; without this attribute the tint under the mouse
    // would not follow the pointer reliably.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Colours are read while painting, so a theme change needs no more than a repaint here.
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void NavItem::setLabel(const QString& label)
{
    // The full label stays in the button's text and accessible name even where paintEvent has to
    // shorten it.
    setText(label);
    setAccessibleName(label);
    update();
}

void NavItem::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // Assistive technology hears the selection as the pressed state of the entry.
    setCheckable(true);
    setChecked(selected);
    update();
}

QSize NavItem::sizeHint() const
{
    // The height follows the font: a line spacing of 19.2 is rounded up to 20 and gives 36 with
    // the padding. The vertical size policy is fixed, so layouts keep to this height, while the
    // width may grow or shrink.
    return { 200, int(std::ceil(MebrixTypography::lineSpacing(TextStyle::LabelLarge))) + 16 };
}

bool NavItem::event(QEvent* event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(event);
}

void NavItem::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter activate the entry as soon as they are pressed. Other keys, Space among
    // them, keep the handling of the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void NavItem::paintEvent(QPaintEvent*)
{
    const auto& colors = theme::colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_selected)
        p.fillRect(QRect(), Qt::transparent);
    // Selection wins over hover: a selected entry keeps its accent tint while the mouse is over
    // it.
    QPainterPath shape;
    shape.addRoundedRect(box, 9, 9);
    if (m_selected)
        p.fillPath(shape, theme::withOpacity(colors.accent, 0.16));
    else if (underMouse())
        p.fillPath(shape, theme::withOpacity(colors.text, 0.06));
    if (hasFocus()) {
        // The pen is 2 wide and centred on its path, so the inset of 1 keeps the whole ring inside
        // the widget.
        p.setPen(QPen(colors.accent, 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 9, 9);
    }
    const QColor ink = m_selected ? colors.accent : colors.text;
    p.drawPixmap(QPointF(12, (height() - 20) / 2.0), shellPixmap(m_icon, ink, 20, devicePixelRatioF()));
    p.setFont(MebrixTypography::font(TextStyle::LabelLarge));
    p.setPen(ink);
    const QFontMetricsF metrics(p.font());
    // Centres the text by its font metrics. With height 36, ascent 14 and descent 4 the baseline
    // is 18 + 5 = 23, so the glyphs span 9 to 27.
    const qreal baseline = height() / 2.0 + (metrics.ascent() - metrics.descent()) / 2;
    // The text starts 10 px after the icon, which ends at 32, and stops 8 px before the right
    // edge: an entry 240 wide has 190 px for its label.
    p.drawText(QPointF(42, baseline), metrics.elidedText(text(), Qt::ElideRight, width() - 50));
}

SidebarResizeHandle::SidebarResizeHandle(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"sidebarResizeHandle"_s);
    setCursor(Qt::SizeHorCursor);
    setFixedWidth(8);
    setAttribute(Qt::WA_NoSystemBackground);
}

void SidebarResizeHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    // Global coordinates are needed because the handle moves with the sidebar's edge while it is
    // dragged; a position relative to the handle would shift under the mouse.
    m_lastX = event->globalPosition().toPoint().x();
    event->accept();
}

void SidebarResizeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return QWidget::mouseMoveEvent(event);
    const int x = event->globalPosition().toPoint().x();
    // Each signal carries only the distance since the last move, not since the press, so the
    // receiver has to add the steps up.
    Q_EMIT dragged(x - m_lastX);
    m_lastX = x;
    event->accept();
}

void SidebarResizeHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    Q_EMIT released();
    event->accept();
}

bool SidebarResizeHandle::event(QEvent* event)
{
    // A drag that loses the mouse (another window grabbed it) ends there, stored like any other.
    if (m_dragging && (event->type() == QEvent::UngrabMouse || event->type() == QEvent::Hide)) {
        // Cleared before the signal, so a drag reports its end once even when a release is
        // followed by the loss of the mouse grab.
        m_dragging = false;
        Q_EMIT released();
    }
    return QWidget::event(event);
}

// The meeting list reads m_actions and the avatar reads m_signedInName during initialisation.
// Members are initialised in the order of their declaration, so both must stay declared ahead of
// those children.
AppSidebar::AppSidebar(QString deviceName, QString signedInName, lists::SharedMeetingList* meetings,
    lists::SharedProjectList* projects, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_deviceName(std::move(deviceName))
    , m_signedInName(std::move(signedInName))
    , m_actions(std::move(actions))
    , m_width(280)
    , m_newRecording(new controls::AppButton(QString(), controls::AppButtonVariant::primary, this))
    , m_overview(new NavItem(ShellIcon::dashboard, this))
    , m_projects(new NavItem(ShellIcon::folder, this))
    , m_meetings(new SidebarMeetings(meetings, projects, m_actions.openMeeting, this))
    , m_showAll(new NavItem(ShellIcon::forum, this))
    , m_dot(new StatusDot(this))
    , m_avatar(new widgets::MebrixAvatar(m_signedInName, std::nullopt, 28, this))
    , m_user(new QLabel(this))
    , m_settings(new controls::AppButton(QString(), controls::AppButtonVariant::text, this))
    , m_handle(new SidebarResizeHandle(this))
{
    setObjectName(u"appSidebar"_s);
    if (settings::SettingsService* service = settings::SettingsScope::maybeOf())
        m_width = int(std::lround(service->sidebarWidth()));
    // A stored width outside the limits is pulled back in for display; the stored value itself is
    // not rewritten here.
    m_width = std::clamp(m_width, minWidth, maxWidth);
    setFixedWidth(m_width);

    auto* layout = new QVBoxLayout(this);
    // The extra 8 on the right is the width of the resize handle, which lies over the sidebar
    // outside the layout. At a width of 280 the content gets 280 - 12 - 20 = 248 px.
    layout->setContentsMargins(12, 18, 12 + 8, 12);
    layout->setSpacing(6);
    auto* logo = new widgets::MebrixLogo(22, this);
    logo->setAccessibleName(u"Mebrix"_s);
    auto* brand = new QHBoxLayout;
    brand->setContentsMargins(10, 0, 0, 8);
    brand->addWidget(logo);
    brand->addStretch(1);
    layout->addLayout(brand);

    // The shell gives this button its action (the start dialog).
    m_newRecording->setObjectName(u"newRecording"_s);
    m_newRecording->setMinimumHeight(40);
    layout->addWidget(m_newRecording);
    layout->addSpacing(8);
    m_overview->setObjectName(u"navOverview"_s);
    m_projects->setObjectName(u"navProjects"_s);
    layout->addWidget(m_overview);
    layout->addWidget(m_projects);
    layout->addSpacing(10);
    // The meeting list alone has a stretch factor, so it takes the spare height and keeps the
    // entries below it at the bottom.
    layout->addWidget(m_meetings, 1);

    m_showAll->setObjectName(u"navShowAll"_s);
    layout->addWidget(m_showAll);
    layout->addWidget(dividerLine(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(6, 4, 0, 0);
    footer->setSpacing(8);
    footer->addWidget(m_dot, 0, Qt::AlignVCenter);
    footer->addWidget(m_avatar, 0, Qt::AlignVCenter);
    // The name is account data; plain text stops the label from interpreting it as markup.
    m_user->setTextFormat(Qt::PlainText);
    m_user->setFont(MebrixTypography::font(TextStyle::LabelLarge));
    m_user->setObjectName(u"sidebarUser"_s);
    footer->addWidget(m_user, 1, Qt::AlignVCenter);
    m_settings->setObjectName(u"sidebarSettings"_s);
    m_settings->setIconOnly(true);
    m_settings->setFixedSize(36, 36);
    footer->addWidget(m_settings, 0, Qt::AlignVCenter);
    layout->addLayout(footer);

    connect(m_overview, &QAbstractButton::clicked, this, [this] { m_actions.go(ShellArea::overview); });
    connect(m_projects, &QAbstractButton::clicked, this, [this] { m_actions.go(ShellArea::projects); });
    connect(m_showAll, &QAbstractButton::clicked, this, [this] { m_actions.go(ShellArea::meetings); });
    m_settings->setAction([this] { m_actions.go(ShellArea::settings); });

    connect(m_handle, &SidebarResizeHandle::dragged, this, [this](int dx) {
        // Zero means that no drag has moved yet, so the first step starts from the current width.
        // Movement past a limit is dropped: 30 px beyond maxWidth and then 10 px back gives
        // maxWidth - 10.
        if (m_dragWidth == 0)
            m_dragWidth = m_width;
        m_dragWidth = std::clamp(m_dragWidth + dx, double(minWidth), double(maxWidth));
        setSidebarWidth(int(std::lround(m_dragWidth)));
    });
    connect(m_handle, &SidebarResizeHandle::released, this, [this] {
        // The next drag must start from the width of that moment. Storing here rather than on each
        // step means one write per drag; without a settings service the width lasts only as long
        // as this widget.
        m_dragWidth = 0;
        if (settings::SettingsService* service = settings::SettingsScope::maybeOf())
            service->setSidebarWidth(m_width);
    });

    connect(
        &l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, &AppSidebar::retranslate);
    // The button icons are made with a fixed ink colour, so a theme change has to create them
    // again and a repaint would not be enough.
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, &AppSidebar::retranslate);
    retranslate();
    // The tab order follows the reading order.
    setTabOrder(m_newRecording, m_overview);
    setTabOrder(m_overview, m_projects);
}

void AppSidebar::setSidebarWidth(int width)
{
    // Applies the width without storing it; only the end of a drag does that.
    m_width = std::clamp(width, minWidth, maxWidth);
    setFixedWidth(m_width);
}

void AppSidebar::retranslate()
{
    const QColor ink = theme::colors().onAccent;
    m_newRecording->setLabel(L::pick(u"Neue Aufnahme"_s, u"New recording"_s));
    m_newRecording->setLeadingIcon(shellIcon(ShellIcon::plus, ink, 18));
    // The reason shown while a recording runs is translated text too, so it is renewed with the
    // labels.
    refreshNewRecording();
    m_overview->setLabel(L::pick(u"Übersicht"_s, u"Overview"_s));
    m_projects->setLabel(L::pick(u"Projekte"_s, u"Projects"_s));
    m_showAll->setLabel(L::pick(u"Alles anzeigen"_s, u"Show all"_s));
    // The device names itself: its name is shown as text, never as markup.
    const QString connectedTo = L::pick(u"Verbunden mit "_s, u"Connected to "_s) + m_deviceName;
    // Tooltips switch to rich text by themselves when a string looks like markup, hence the
    // escaped form; the accessible name takes the raw text.
    m_dot->setToolTip(connectedTo.toHtmlEscaped());
    m_dot->setAccessibleName(connectedTo);
    m_settings->setLabel(L::pick(u"Einstellungen"_s, u"Settings"_s));
    m_settings->setLeadingIcon(shellIcon(ShellIcon::settings, theme::colors().text, 20));
    refreshRights();
}

void AppSidebar::setNewRecordingAction(std::function<void()> action)
{
    // Kept here as well as on the button, so an action set during a recording takes effect once
    // setRecordingBusy(false) arrives.
    m_newRecordingAction = std::move(action);
    refreshNewRecording();
}

void AppSidebar::setRecordingBusy(bool busy)
{
    if (busy == m_recordingBusy)
        return;
    m_recordingBusy = busy;
    refreshNewRecording();
}

void AppSidebar::refreshNewRecording()
{
    // While busy the button holds an empty action, and the tooltip and accessible description say
    // why. Both texts are emptied again afterwards.
    m_newRecording->setAction(m_recordingBusy ? controls::AppButton::Action() : m_newRecordingAction);
    const QString why = m_recordingBusy
        ? L::pick(u"Es läuft bereits eine Aufnahme"_s, u"A recording is already running"_s)
        : QString();
    m_newRecording->setToolTip(why);
    m_newRecording->setAccessibleDescription(why);
}

void AppSidebar::refreshRights()
{
    // The rights are read afresh on each call and not kept, so a change in them shows only after
    // this method has run again.
    const rights::UserRights rights = RightsScope::of(this);
    m_newRecording->setVisible(rights.mayRecord());
    // An account without access to content sees no meeting list at all.
    m_meetings->setVisible(!rights.isPureAdministrator());
    m_showAll->setVisible(!rights.isPureAdministrator());
    // Rights that are empty or carry no username fall back to the name given at construction, so
    // the footer does not lose its name.
    const QString shown
        = !rights.isEmpty() && !rights.username.isEmpty() ? rights.shownName() : m_signedInName;
    m_user->setText(shown);
    m_user->setAccessibleName(shown);
    m_avatar->setName(shown);
    m_avatar->setAvatarKey(rights.avatar);
}

void AppSidebar::setNavigation(ShellArea area, const ShellDetail& detail)
{
    m_area = area;
    m_detailOpen = hasDetail(detail);
    // The section may be none; the comparisons below are then false and neither entry is marked.
    const std::optional<SidebarSection> section = selectedSection(area, detail);
    m_overview->setSelected(section == SidebarSection::overview);
    m_projects->setSelected(section == SidebarSection::projects);
    // An open detail takes the mark away from this entry and from the settings button. With a
    // meeting open over the meetings area, the list receives its id instead.
    m_showAll->setSelected(area == ShellArea::meetings && !m_detailOpen);
    m_settings->setVariant(area == ShellArea::settings && !m_detailOpen
            ? controls::AppButtonVariant::secondary
            : controls::AppButtonVariant::text);
    m_meetings->setOpenMeetingId(openMeetingId(detail));
}

void AppSidebar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layout does not know the handle, so it is placed by hand on each resize: at width 280 it
    // covers x from 272 to the right edge over the full height. Raising it keeps it above its
    // siblings, so that it gets the mouse there.
    m_handle->setGeometry(width() - m_handle->width(), 0, m_handle->width(), height());
    m_handle->raise();
}

void AppSidebar::paintEvent(QPaintEvent*)
{
    const auto& colors = theme::colors();
    QPainter p(this);
    p.fillRect(rect(), theme::mix(colors.background, colors.surfaceRaised, 0.55));
    // Drawn after the background, which would otherwise cover this line, and on the last pixel
    // column, beneath the handle.
    p.fillRect(QRect(width() - 1, 0, 1, height()), colors.border);
}

} // namespace mebrix::screens
