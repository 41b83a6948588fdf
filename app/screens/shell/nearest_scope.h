#pragma once

#include <QWidget>

namespace mebrix::screens {

// A scope is an object the shell hangs on a widget for everything below it: the nearest one is a
// direct child of `context` or of one of its ancestors.
template <typename Scope> Scope* nearestScope(const QWidget* context)
{
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* scope = w->findChild<Scope*>(QString(), Qt::FindDirectChildrenOnly))
            return scope;
    }
    return nullptr;
}

} // namespace mebrix::screens
