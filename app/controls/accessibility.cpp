/*
 * Tells Qt's accessibility layer which role some custom-painted controls have, by installing a
 * factory that picks the interface from the class name.
 */
#include "controls/accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace mebrix::controls {

namespace {

QAccessibleInterface* controlsFactory(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    // The name must match the class's full meta-object name, namespace included; renaming or
    // moving a control without changing it here loses the role.
    if (className == QLatin1String("mebrix::controls::SheetCard"))
        return new QAccessibleWidget(widget, QAccessible::Dialog);
    if (className == QLatin1String("mebrix::controls::StatusBadge")
        || className == QLatin1String("mebrix::controls::TypewriterText"))
        return new QAccessibleWidget(widget, QAccessible::StaticText);
    // Null means this factory does not handle the class, so Qt can go on to other factories and
    // its own defaults.
    return nullptr;
}

} // namespace

void installControlsAccessibility()
{
    // The initialiser of a local static runs once, so repeated calls do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(controlsFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace mebrix::controls
