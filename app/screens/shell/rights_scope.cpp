/*
 * Hangs the user's rights on a root widget, where widgets below find them through their parent
 * chain.
 */
#include "screens/shell/rights_scope.h"

#include "screens/shell/nearest_scope.h"

#include <QWidget>

namespace mebrix::screens {

RightsScope::RightsScope(QWidget* root)
    : QObject(root)
{
    setObjectName(QStringLiteral("rightsScope"));
}

RightsScope* RightsScope::find(const QWidget* context)
{
    return nearestScope<RightsScope>(context);
}

rights::UserRights RightsScope::of(const QWidget* context)
{
    const RightsScope* scope = find(context);
    return scope ? scope->m_rights : rights::UserRights {};
}

void RightsScope::setRights(const rights::UserRights& rights)
{
    m_rights = rights;
    // Set before the signal, so a receiver sees the new rights and isKnown() together.
    m_known = true;
    Q_EMIT changed();
}

} // namespace mebrix::screens
