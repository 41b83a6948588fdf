/*
 * Shows the members of a project as rows with avatar, name and role, and turns clicks into signals
 * without changing the membership itself. setMembership stores the data and the busy flag, and
 * rebuild then replaces the rows from them; language and theme changes pass through retranslate,
 * which ends in the same rebuild. The widgets of a row, and the pointers to them in m_rows, are
 * therefore good only until the next rebuild.
 */
#include "screens/projects/project_members.h"

#include "controls/app_button.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "screens/projects/project_icons.h"
#include "screens/projects/project_texts.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"
#include "widgets/mebrix_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

namespace {

QLabel* memberText(const QString& text, TextStyle style, QWidget* parent, bool muted = false)
{
    auto* label = new QLabel(text, parent);
    // Names come from the data, so one that contains markup is shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setFont(MebrixTypography::font(style));
    if (muted)
        label->setProperty("muted", true);
    return label;
}

} // namespace

// The button reports a choice and leaves its own text alone; a new role shows up when the row is
// rebuilt. Picking the role the member already has emits chosen too.
RoleMenuButton::RoleMenuButton(const knowledge::ProjectMember& member, QWidget* parent)
    : QToolButton(parent)
{
    setObjectName(u"roleMenu-"_s + member.id);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusPolicy(Qt::StrongFocus);
    setText(projects::roleLabel(member.role) + u" ▾"_s);
    setAccessibleName(L::pick(u"Rolle von "_s, u"Role of "_s) + member.shownName() + u": "_s
        + projects::roleLabel(member.role));
    auto* roles = new QMenu(this);
    roles->setToolTipsVisible(true);
    for (const QString& role : projects::kRoles) {
        QAction* action = roles->addAction(projects::roleLabel(role) + u" – "_s + projects::roleDescription(role));
        action->setData(role);
        action->setCheckable(true);
        // A role that is neither lead nor guest is matched as member, the same fallback that
        // roleLabel uses for the button text.
        action->setChecked(role == (member.role == u"lead"_s || member.role == u"guest"_s ? member.role : u"member"_s));
        connect(action, &QAction::triggered, this, [this, role] { Q_EMIT chosen(role); });
    }
    setMenu(roles);
    // The text already ends in its own arrow, so the style's indicator is removed.
    setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0; }"_s);
}

// The editable flag is fixed for the widget's life and decides whether m_add or m_info is created.
// The other stays null, which is why later code tests both before use.
ProjectMembersSection::ProjectMembersSection(bool editable, QWidget* parent)
    : QWidget(parent)
    , m_editable(editable)
    , m_heading(memberText(L::pick(u"Mitglieder"_s, u"Members"_s), TextStyle::TitleMedium, this))
    , m_list(new QWidget(this))
    , m_listLayout(new QVBoxLayout(m_list))
{
    setObjectName(editable ? u"membersEditable"_s : u"membersReadOnly"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(m_heading);
    if (editable) {
        header->addStretch(1);
        m_add = new controls::AppButton(
            L::pick(u"Mitglied hinzufügen"_s, u"Add member"_s), controls::AppButtonVariant::secondary, this);
        m_add->setObjectName(u"addMember"_s);
        header->addWidget(m_add);
    } else {
        m_info = new QLabel(this);
        m_info->setObjectName(u"membersInfo"_s);
        m_info->setPixmap(projectPixmap(ProjectIcon::info, theme::colors().textMuted, 16, devicePixelRatioF()));
        const QString tip
            = L::pick(u"Nur die Projektleitung kann Mitglieder ändern."_s, u"Only the project lead can change members."_s);
        m_info->setToolTip(tip);
        m_info->setAccessibleName(tip);
        header->addWidget(m_info);
        header->addStretch(1);
    }
    layout->addLayout(header);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(6);
    layout->addWidget(m_list);
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, &ProjectMembersSection::retranslate);
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, &ProjectMembersSection::retranslate);
    // Also creates the first "..." placeholder, as no membership has been set yet.
    retranslate();
}

// Serves theme changes as well as language changes: the icon colours are baked into the pixmaps,
// so these have to be drawn again.
void ProjectMembersSection::retranslate()
{
    m_heading->setText(L::pick(u"Mitglieder"_s, u"Members"_s));
    if (m_add)
        m_add->setLabel(L::pick(u"Mitglied hinzufügen"_s, u"Add member"_s));
    if (m_info) {
        m_info->setPixmap(projectPixmap(ProjectIcon::info, theme::colors().textMuted, 16, devicePixelRatioF()));
        const QString tip
            = L::pick(u"Nur die Projektleitung kann Mitglieder ändern."_s, u"Only the project lead can change members."_s);
        m_info->setToolTip(tip);
        m_info->setAccessibleName(tip);
    }
    rebuild();
}

void ProjectMembersSection::setMembership(
    const std::optional<knowledge::ProjectMembership>& membership, bool busy)
{
    m_membership = membership;
    m_busy = busy;
    rebuild();
}

// Starts from nothing each time, so the rows depend only on m_membership, m_busy, m_editable and
// the current language and theme.
void ProjectMembersSection::rebuild()
{
    m_rows.clear();
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // A rebuild can be set off by a signal from one of these very buttons, so deletion
            // waits for the event loop. Hiding keeps the old rows from showing until then.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands over the layout item, which is separate from the widget it manages.
        delete item;
    }
    // Both labels were in the layout just emptied; clearing the pointers keeps the accessors from
    // returning widgets about to be deleted.
    m_placeholder = nullptr;
    m_oversight = nullptr;
    if (m_add) {
        // Adding needs a loaded membership and no operation under way, so the action is taken off
        // otherwise.
        if (m_busy || !m_membership)
            m_add->setAction(nullptr);
        else
            m_add->setAction([this] { Q_EMIT addRequested(); });
    }
    if (!m_membership) {
        m_placeholder = memberText(u"..."_s, TextStyle::BodyMedium, m_list, true);
        m_listLayout->addWidget(m_placeholder);
        return;
    }
    // Unlike the case above, this one does not return: a project without members can still have an
    // oversight line.
    if (m_membership->members.isEmpty()) {
        m_placeholder = memberText(
            L::pick(u"Noch keine Mitglieder."_s, u"No members yet."_s), TextStyle::BodyMedium, m_list, true);
        m_listLayout->addWidget(m_placeholder);
    }
    const int leads = m_membership->leadCount();
    for (const knowledge::ProjectMember& member : std::as_const(m_membership->members)) {
        MemberRowParts parts;
        parts.member = member;
        auto* row = new QWidget(m_list);
        row->setObjectName(u"member-"_s + member.id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(10);
        line->addWidget(new widgets::MebrixAvatar(member.shownName(), member.avatar, 24, row));
        auto* name = memberText(member.shownName(), TextStyle::BodyMedium, row);
        name->setToolTip(member.username.toHtmlEscaped());
        line->addWidget(name, 1);
        // With one lead and two members, leads is 1 and the lead's row is locked; with two leads,
        // neither is. This keeps the form from offering to remove or demote the last lead. The
        // flag is set in the read-only form as well, but the lock icon is shown only in the
        // editable one.
        parts.locked = member.isLead() && leads < 2;
        // A row gets either the role label or the menu with the remove button; the pointers for
        // the other kind stay null in parts.
        if (!m_editable || parts.locked) {
            auto* roleBox = new QWidget(row);
            auto* roleLine = new QHBoxLayout(roleBox);
            roleLine->setContentsMargins(0, 0, 0, 0);
            roleLine->setSpacing(4);
            if (m_editable && parts.locked) {
                auto* lock = new QLabel(roleBox);
                lock->setPixmap(projectPixmap(ProjectIcon::lock, theme::colors().textMuted, 14, devicePixelRatioF()));
                roleLine->addWidget(lock);
                roleBox->setToolTip(L::pick(u"Die letzte Leitung lässt sich nicht ändern. Benennen Sie zuerst eine neue Leitung."_s,
                    u"The last lead cannot be changed. Appoint a new lead first."_s));
            }
            parts.role = memberText(projects::roleLabel(member.role), TextStyle::BodySmall, roleBox, true);
            parts.role->setObjectName(u"role-"_s + member.id);
            roleLine->addWidget(parts.role);
            line->addWidget(roleBox);
        } else {
            parts.roleMenu = new RoleMenuButton(member, row);
            parts.roleMenu->setEnabled(!m_busy);
            // The handler keeps its own copy of the member, because the loop reference points into
            // m_membership, which the next setMembership replaces.
            connect(parts.roleMenu, &RoleMenuButton::chosen, this,
                [this, member](const QString& role) { Q_EMIT roleChosen(member, role); });
            line->addWidget(parts.roleMenu);
            parts.remove = new controls::AppButton(
                L::pick(u"Aus dem Projekt entfernen"_s, u"Remove from project"_s), controls::AppButtonVariant::text, row);
            parts.remove->setObjectName(u"removeMember-"_s + member.id);
            parts.remove->setIconOnly(true);
            parts.remove->setLeadingIcon(projectIcon(ProjectIcon::remove, theme::colors().text));
            // The button shows only an icon, so the accessible name has to say which member it
            // removes.
            parts.remove->setAccessibleName(
                L::pick(u"%1 aus dem Projekt entfernen"_s, u"Remove %1 from project"_s).arg(member.shownName()));
            // While busy the button stays in place but has no action, so no second request can
            // start from it.
            if (!m_busy)
                parts.remove->setAction([this, member] { Q_EMIT removeRequested(member); });
            line->addWidget(parts.remove);
        }
        parts.row = row;
        m_listLayout->addWidget(row);
        m_rows << parts;
    }
    // The text is empty when there are no oversight holders, and then no label is added.
    const QString oversight = projects::oversightLine(m_membership->oversight.size());
    if (!oversight.isEmpty()) {
        m_oversight = memberText(oversight, TextStyle::BodySmall, m_list, true);
        m_oversight->setObjectName(u"oversightLine"_s);
        m_oversight->setWordWrap(true);
        m_listLayout->addWidget(m_oversight);
    }
}

} // namespace mebrix::screens
