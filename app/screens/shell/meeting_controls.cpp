/*
 * Paints the meeting dot and the ring around it, and provides the two controls for grouping and
 * ordering meetings. Neither control keeps the setting itself: a click writes it to the settings
 * service, whose change signal leads to refresh(), which sets the control from the stored value.
 * Theme and language changes take the same route. Without a service a click has no effect, and the
 * controls show by date and newest first.
 */
#include "screens/shell/meeting_controls.h"

#include "controls/app_button.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "screens/shell/shell_icons.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"
#include "theme/current_theme.h"

#include <QHBoxLayout>

namespace mebrix::screens {

using l10n::L;
using settings::MeetingGrouping;
using settings::MeetingSortOrder;
using namespace Qt::StringLiterals;

// Live wins over the project, and the outline is drawn only when neither applies. The painter's
// state is saved and restored, so a caller such as MeetingRow keeps its own pen, brush and hints.
void paintMeetingDot(QPainter& painter, const QPointF& centre, const MeetingDotLook& look, qreal size)
{
    const auto& colors = theme::colors();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal r = size / 2;
    if (look.live) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.error);
        painter.drawEllipse(centre, r, r);
    } else if (look.projectsKnown) {
        // Stays the fill for a meeting without a project and for a project that yields no colour.
        QColor fill = colors.textMuted;
        if (look.project) {
            if (const auto rgb = knowledge::projectColorOrNull(*look.project))
                fill = QColor::fromRgba(*rgb);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(centre, r, r);
    } else {
        painter.setPen(QPen(colors.textMuted, 1.4));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the radius shrinks by half the 1.4 width: at size 9
        // that is 3.8 plus 0.7, the same 4.5 pixels as the filled dot.
        painter.drawEllipse(centre, r - 0.7, r - 0.7);
    }
    painter.restore();
}

MeetingDot::MeetingDot(MeetingDotLook look, QWidget* parent)
    : QWidget(parent)
    , m_look(std::move(look))
{
    setFixedSize(sizeHint());
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void MeetingDot::setLook(MeetingDotLook look)
{
    m_look = std::move(look);
    update();
}

void MeetingDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintMeetingDot(painter, QRectF(rect()).center(), m_look);
}

void paintSummaryRing(QPainter& painter, const QPointF& centre, qreal phase, qreal dotSize)
{
    const auto& colors = theme::colors();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The ring runs 3 pixels outside the dot: size 9 gives a radius of 7.5 and a box of 15 by 15.
    const qreal r = dotSize / 2 + 3;
    const QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(theme::withOpacity(colors.accent, 0.22), 1.6));
    painter.drawEllipse(box);
    // Never quite empty, so the ring is visible at either end of its swing.
    const qreal span = 0.12 + 0.76 * std::clamp(phase, 0.0, 1.0);
    painter.setPen(QPen(colors.accent, 1.6, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock, so 90 * 16
    // starts at the top and the negative span runs clockwise. Phase 0.5 gives 0.12 + 0.38 = 0.5,
    // half the ring; 0 and 1 give 12 and 88 percent.
    painter.drawArc(box, 90 * 16, -int(span * 360 * 16));
    painter.restore();
}

// The strings must match the item values in refresh(), since setValue() and the click handler find
// a grouping by them.
QString groupingValue(MeetingGrouping grouping)
{
    switch (grouping) {
    case MeetingGrouping::byTime:
        return u"byTime"_s;
    case MeetingGrouping::byActivity:
        return u"byActivity"_s;
    case MeetingGrouping::byProject:
        break;
    }
    return u"byProject"_s;
}

namespace {

// Inverts groupingValue() by trying the groupings in turn, so the two directions cannot drift
// apart. An unknown string gives nullopt, and the click is then ignored.
std::optional<MeetingGrouping> groupingFromValue(const QString& value)
{
    for (const MeetingGrouping g :
        { MeetingGrouping::byTime, MeetingGrouping::byActivity, MeetingGrouping::byProject }) {
        if (groupingValue(g) == value)
            return g;
    }
    return std::nullopt;
}

} // namespace

MeetingGroupingToggle::MeetingGroupingToggle(bool compact, QWidget* parent)
    : SegmentedToggleBar({}, {}, parent)
{
    setCompact(compact);
    connect(this, &SegmentedToggleBar::itemClicked, this, [](const QString& value) {
        if (const auto grouping = groupingFromValue(value)) {
            if (settings::SettingsService* service = settings::SettingsScope::maybeOf())
                service->setMeetingGrouping(*grouping);
        }
    });
    // The service has to exist by now for its changes to be followed; clicks and refresh() look it
    // up anew.
    if (settings::SettingsService* service = settings::SettingsScope::maybeOf())
        connect(service, &settings::SettingsService::meetingGroupingChanged, this,
            &MeetingGroupingToggle::refresh);
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &MeetingGroupingToggle::refresh);
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this,
        &MeetingGroupingToggle::refresh);
    refresh();
}

void MeetingGroupingToggle::setProjectsAvailable(bool available)
{
    if (available == m_projectsAvailable)
        return;
    m_projectsAvailable = available;
    refresh();
}

void MeetingGroupingToggle::refresh()
{
    const QColor ink = theme::colors().text;
    const int size = 18;
    // The items are rebuilt as a whole, because language, theme colour and the availability of
    // projects are all baked into their texts, icons and flags.
    setItems({
        { u"byTime"_s, L::pick(u"Nach Zeit"_s, u"By date"_s), shellIcon(ShellIcon::clock, ink, size) },
        { u"byActivity"_s, L::pick(u"Letzte Aktivität"_s, u"Last activity"_s),
            shellIcon(ShellIcon::history, ink, size) },
        { u"byProject"_s, L::pick(u"Nach Projekt"_s, u"By project"_s),
            shellIcon(ShellIcon::folder, ink, size), m_projectsAvailable,
            m_projectsAvailable
                ? QString()
                : L::pick(u"Projekte sind nicht erreichbar."_s, u"Projects are not reachable."_s) },
    });
    MeetingGrouping grouping = MeetingGrouping::byTime;
    if (settings::SettingsService* service = settings::SettingsScope::maybeOf())
        grouping = service->meetingGrouping();
    // By project falls back to by date while projects are not available.
    if (grouping == MeetingGrouping::byProject && !m_projectsAvailable)
        grouping = MeetingGrouping::byTime;
    // Only the shown value falls back. The stored setting is untouched, so by project comes back
    // as soon as projects are available again.
    setValue(groupingValue(grouping));
}

MeetingSortButton::MeetingSortButton(bool compact, QWidget* parent)
    : QWidget(parent)
    , m_compact(compact)
    , m_button(new controls::AppButton(QString(), controls::AppButtonVariant::text, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    m_button->setIconOnly(true);
    m_button->setObjectName(u"meetingSortButton"_s);
    // Reads the order at the time of the click and stores its opposite. Arrow and label follow
    // through meetingSortChanged.
    m_button->setAction([] {
        if (settings::SettingsService* service = settings::SettingsScope::maybeOf()) {
            service->setMeetingSort(service->meetingSort() == MeetingSortOrder::newestFirst
                    ? MeetingSortOrder::oldestFirst
                    : MeetingSortOrder::newestFirst);
        }
    });
    if (settings::SettingsService* service = settings::SettingsScope::maybeOf())
        connect(service, &settings::SettingsService::meetingSortChanged, this, &MeetingSortButton::refresh);
    connect(
        &l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, &MeetingSortButton::refresh);
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, &MeetingSortButton::refresh);
    refresh();
}

void MeetingSortButton::refresh()
{
    MeetingSortOrder order = MeetingSortOrder::newestFirst;
    if (settings::SettingsService* service = settings::SettingsScope::maybeOf())
        order = service->meetingSort();
    const bool newest = order == MeetingSortOrder::newestFirst;
    // Names the order in force now, not the one a click would bring.
    m_button->setLabel(newest ? L::pick(u"Neueste zuerst"_s, u"Newest first"_s)
                              : L::pick(u"Älteste zuerst"_s, u"Oldest first"_s));
    const int size = m_compact ? 18 : 20;
    m_button->setLeadingIcon(
        shellIcon(newest ? ShellIcon::arrowDown : ShellIcon::arrowUp, theme::colors().text, size));
    if (m_compact)
        m_button->setFixedSize(30, 30);
    else
        m_button->setFixedSize(38, 38);
}

} // namespace mebrix::screens
