#pragma once

#include "meetings/meeting_permissions.h"

#include <QList>
#include <QString>
#include <QToolButton>
#include <functional>

namespace mebrix::screens {

enum class MeetingAction { rename, assignProject, share, exportMeeting, detach, deleteMeeting };

// What the actions menu offers for one state. `hasProject` is set only by the project detail.
struct MeetingActionsState {
    meetings::MeetingPermissions permissions;
    bool hasProject = false;
    bool projectsLoaded = false;
    bool projectsUnreachable = false;
};

struct MeetingActionEntry {
    MeetingAction action = MeetingAction::rename;
    QString label;
    QString tooltip; // empty when none
    bool enabled = true;
    bool danger = false;
    friend bool operator==(const MeetingActionEntry&, const MeetingActionEntry&) = default;
};

// The entries of the menu, in order, in the active language.
QList<MeetingActionEntry> meetingActionEntries(const MeetingActionsState& state);

// The vertical-dots button with the meeting actions. The menu is built on every opening from the
// state it holds, so it always shows the current rights.
class MeetingActionsMenu final : public QToolButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingActionsMenu)
public:
    explicit MeetingActionsMenu(QWidget* parent = nullptr);

    void setState(const MeetingActionsState& state);
    const MeetingActionsState& state() const { return m_state; }
    QList<MeetingActionEntry> entries() const { return meetingActionEntries(m_state); }
    // The menu as it would open now (rebuilt from the state).
    QMenu* rebuildMenu();

Q_SIGNALS:
    void selected(mebrix::screens::MeetingAction action);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    MeetingActionsState m_state;
    QMenu* m_menu;
};

} // namespace mebrix::screens
