#pragma once

// Reading a screen as assistive technology does: the controls of the accessibility tree.
#include <QAccessible>
#include <QList>
#include <QSet>
#include <QString>

namespace mebrix::testing {

// One control the accessibility tree shows: role, name and the widget behind it.
struct AccessibleControl {
    QAccessible::Role role;
    QString name;
    QObject* object;
};

// Every visible control under `node`, in the tree's order.
inline void collectControls(QAccessibleInterface* node, QList<AccessibleControl>& out, int depth = 0)
{
    if (!node || depth > 40 || node->state().invisible)
        return;
    static const QSet<QAccessible::Role> interactive { QAccessible::Button, QAccessible::CheckBox,
        QAccessible::RadioButton, QAccessible::EditableText, QAccessible::ComboBox, QAccessible::Slider,
        QAccessible::PageTab, QAccessible::Link, QAccessible::SpinBox, QAccessible::ButtonMenu };
    if (interactive.contains(node->role()))
        out.append({ node->role(), node->text(QAccessible::Name), node->object() });
    for (int i = 0; i < node->childCount(); ++i)
        collectControls(node->child(i), out, depth + 1);
}

} // namespace mebrix::testing
