/*
 * Hides marked widgets from assistive technology. Marking sets a dynamic property on the widget,
 * and a factory installed with Qt checks that property when an accessible interface is requested.
 */
#include "widgets/decorative.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace mebrix::widgets {

namespace {

constexpr char kProperty[] = "mebrixDecorative";

// Reported as an unnamed, invisible graphic: screen readers pass over it, and it offers no actions.
class DecorativeAccessible final : public QAccessibleWidget {
public:
    explicit DecorativeAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Graphic)
    {
    }
    // Empty for each text role, so even an accessible name set on the widget is not reported.
    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        s.focusable = false;
        return s;
    }
    QStringList actionNames() const override { return {}; }
};

QAccessibleInterface* decorativeFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->property(kProperty).toBool())
        return new DecorativeAccessible(widget);
    // Null leaves unmarked widgets to Qt's other accessibility factories.
    return nullptr;
}

} // namespace

void markDecorative(QWidget* widget)
{
    // The static initializer runs once, so the factory is installed a single time however many
    // widgets are marked.
    static const bool installed = [] {
        QAccessible::installFactory(decorativeFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(kProperty, true);
    widget->setFocusPolicy(Qt::NoFocus);
}

bool isDecorative(const QWidget* widget)
{
    return widget && widget->property(kProperty).toBool();
}

} // namespace mebrix::widgets
