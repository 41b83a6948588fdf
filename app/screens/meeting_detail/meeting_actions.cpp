/*
 * Turns the rights and project state of a meeting into the menu behind the vertical-dots button. A
 * free function maps the state to a list of entries, and the button turns that list into menu
 * actions whose triggers are reported through one signal; carrying an action out is left to the
 * receiver. The menu is rebuilt from the stored state on setState and right before it opens, so a
 * change of language or theme reaches its entries at the next opening.
 */
#include "screens/meeting_detail/meeting_actions.h"

#include "l10n/active_language.h"
#include "l10n/l.h"
#include "screens/meeting_detail/detail_icons.h"
#include "theme/current_theme.h"

#include <QEvent>
#include <QMenu>

namespace mebrix::screens {

using l10n::L;
using namespace Qt::StringLiterals;

namespace {

// The switch has no default branch, so a compiler with enum warnings on can point at a value added
// without an icon. The return after it covers a value outside the enum.
DetailIcon iconOf(MeetingAction action)
{
    switch (action) {
    case MeetingAction::rename:
        return DetailIcon::edit;
    case MeetingAction::assignProject:
        return DetailIcon::folder;
    case MeetingAction::share:
        return DetailIcon::share;
    case MeetingAction::exportMeeting:
        return DetailIcon::pdf;
    case MeetingAction::detach:
        return DetailIcon::unlink;
    case MeetingAction::deleteMeeting:
        return DetailIcon::deleteBin;
    }
    return DetailIcon::edit;
}

} // namespace

QList<MeetingActionEntry> meetingActionEntries(const MeetingActionsState& state)
{
    QList<MeetingActionEntry> entries;
    entries.append({ MeetingAction::rename, L::pick(u"Umbenennen"_s, u"Rename"_s) });
    if (state.permissions.mayAssignProject) {
        MeetingActionEntry assign { MeetingAction::assignProject,
            L::pick(u"Projekt zuordnen"_s, u"Assign project"_s) };
        // Until the project list is there the entry stays visible but disabled; the tooltip
        // explains the failed request, not the wait for a running one.
        assign.enabled = state.projectsLoaded;
        if (state.projectsUnreachable)
            assign.tooltip = L::pick(u"Projekte sind nicht erreichbar."_s, u"Projects are not reachable."_s);
        entries.append(assign);
    }
    entries.append({ MeetingAction::share, L::pick(u"Für andere freigeben"_s, u"Share with others"_s) });
    entries.append({ MeetingAction::exportMeeting, L::pick(u"Exportieren"_s, u"Export"_s) });
    // A caller that leaves hasProject at its default of false does not get this entry, whatever
    // the rights say.
    if (state.hasProject && state.permissions.mayDetach)
        entries.append(
            { MeetingAction::detach, L::pick(u"Aus Projekt entfernen"_s, u"Remove from project"_s) });
    if (state.permissions.mayDelete) {
        MeetingActionEntry remove { MeetingAction::deleteMeeting, L::pick(u"Löschen"_s, u"Delete"_s) };
        remove.danger = true;
        entries.append(remove);
    }
    return entries;
}

MeetingActionsMenu::MeetingActionsMenu(QWidget* parent)
    : QToolButton(parent)
    , m_menu(new QMenu(this))
{
    setObjectName(u"meetingActions"_s);
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setFocusPolicy(Qt::StrongFocus);
    setIconSize(QSize(20, 20));
    setFixedSize(36, 36);
    // The dots already say "menu"; no extra arrow.
    setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0; }"_s);
    setMenu(m_menu);
    m_menu->setToolTipsVisible(true);
    connect(m_menu, &QMenu::aboutToShow, this, &MeetingActionsMenu::rebuildMenu);
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &MeetingActionsMenu::retranslate);
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this,
        &MeetingActionsMenu::retranslate);
    retranslate();
    rebuildMenu();
}

void MeetingActionsMenu::setState(const MeetingActionsState& state)
{
    m_state = state;
    rebuildMenu();
}

QMenu* MeetingActionsMenu::rebuildMenu()
{
    // QMenu deletes the actions it owns on clear, and their connections go with them, so repeated
    // rebuilds do not stack up signals. A QAction pointer from an earlier build must not be kept.
    m_menu->clear();
    const auto& colors = theme::colors();
    for (const MeetingActionEntry& entry : meetingActionEntries(m_state)) {
        QAction* action = m_menu->addAction(
            detailIcon(iconOf(entry.action), entry.danger ? colors.error : colors.text), entry.label);
        action->setEnabled(entry.enabled);
        action->setToolTip(entry.tooltip);
        action->setData(static_cast<int>(entry.action));
        if (entry.danger) {
            QFont font = action->font();
            action->setFont(font);
            action->setProperty("danger", true);
        }
        // Copied by value into the lambda, because the entry belongs to a temporary list that is
        // gone when the user clicks.
        const MeetingAction which = entry.action;
        connect(action, &QAction::triggered, this, [this, which] { Q_EMIT selected(which); });
    }
    return m_menu;
}

void MeetingActionsMenu::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        retranslate();
    QToolButton::changeEvent(event);
}

// Covers the button itself; the labels and icon colours inside the menu are renewed by
// rebuildMenu.
void MeetingActionsMenu::retranslate()
{
    const QString name = L::pick(u"Aktionen für dieses Meeting"_s, u"Actions for this meeting"_s);
    setToolTip(name);
    setAccessibleName(name);
    setIcon(detailIcon(DetailIcon::moreVertical, theme::colors().text, 20));
}

} // namespace mebrix::screens
