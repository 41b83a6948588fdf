/*
 * Keeps screens in a stack where the last index is the top, since new screens are appended and
 * made current. Opening, closing and replacing each end by announcing the new top through
 * topChanged.
 */
#include "widgets/screen_stack.h"

namespace mebrix::widgets {

ScreenStack::ScreenStack(QWidget* parent)
    : QStackedWidget(parent)
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
}

ScreenStack* ScreenStack::of(const QWidget* widget)
{
    // Starts at the parent, so a stack passed in finds an outer stack, never itself.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* stack = qobject_cast<ScreenStack*>(w))
            return stack;
    }
    return nullptr;
}

void ScreenStack::adopt(QWidget* screen)
{
    // Screens draw over the app background: no page fill of their own.
    screen->setAutoFillBackground(false);
    addWidget(screen);
    setCurrentWidget(screen);
    screen->setFocus(Qt::OtherFocusReason);
    Q_EMIT topChanged(screen);
}

void ScreenStack::push(QWidget* screen)
{
    adopt(screen);
}

void ScreenStack::pop()
{
    if (count() <= 1)
        return;
    QWidget* old = widget(count() - 1);
    removeWidget(old);
    // Deleted later because the call may come from a handler of the very screen being closed.
    old->deleteLater();
    setCurrentIndex(count() - 1);
    Q_EMIT topChanged(currentWidget());
}

void ScreenStack::replaceAll(QWidget* screen)
{
    while (count() > 0) {
        QWidget* old = widget(0);
        removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    adopt(screen);
}

} // namespace mebrix::widgets
