#pragma once

#include "knowledge/project_member.h"
#include "knowledge/project_membership.h"

#include <QToolButton>
#include <QWidget>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace mebrix::controls {
class AppButton;
}

namespace mebrix::screens {

// The role menu of one member: the three roles with label and description.
class RoleMenuButton final : public QToolButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RoleMenuButton)
public:
    RoleMenuButton(const knowledge::ProjectMember& member, QWidget* parent = nullptr);
    QMenu* roleMenu() const { return menu(); }

Q_SIGNALS:
    void chosen(const QString& role);
};

// One member: avatar, shown name, and the role (label, lock for the last lead, or the menu and a
// remove button in the editable form).
struct MemberRowParts {
    knowledge::ProjectMember member;
    QWidget* row = nullptr;
    QLabel* role = nullptr; // the label (read-only form, or a locked last lead)
    RoleMenuButton* roleMenu = nullptr;
    controls::AppButton* remove = nullptr;
    bool locked = false;
};

// "Members": the list of members of a project, read-only or editable (inside the manage dialog).
class ProjectMembersSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectMembersSection)
public:
    explicit ProjectMembersSection(bool editable, QWidget* parent = nullptr);

    // None: not loaded yet ("...").
    void setMembership(const std::optional<knowledge::ProjectMembership>& membership, bool busy);
    bool isEditable() const { return m_editable; }
    const QList<MemberRowParts>& rows() const { return m_rows; }
    controls::AppButton* addButton() const { return m_add; }
    QLabel* oversightLabel() const { return m_oversight; }
    QLabel* infoIcon() const { return m_info; }
    QLabel* placeholder() const { return m_placeholder; }

Q_SIGNALS:
    void addRequested();
    void roleChosen(const mebrix::knowledge::ProjectMember& member, const QString& role);
    void removeRequested(const mebrix::knowledge::ProjectMember& member);

private:
    void retranslate();
    void rebuild();

    bool m_editable;
    bool m_busy = false;
    std::optional<knowledge::ProjectMembership> m_membership;
    QLabel* m_heading;
    QLabel* m_info = nullptr;
    controls::AppButton* m_add = nullptr;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QLabel* m_placeholder = nullptr;
    QLabel* m_oversight = nullptr;
    QList<MemberRowParts> m_rows;
};

} // namespace mebrix::screens
