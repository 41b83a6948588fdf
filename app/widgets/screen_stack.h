#pragma once

#include <QStackedWidget>

namespace mebrix::widgets {

// The app's route stack: the top screen is shown, the ones below keep their state. Screens find
// it with ScreenStack::of(this) to open, close or replace screens. Screens are owned by the stack.
class ScreenStack final : public QStackedWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScreenStack)
public:
    explicit ScreenStack(QWidget* parent = nullptr);

    static ScreenStack* of(const QWidget* widget);

    void push(QWidget* screen);
    // Closes the top screen (never the last one).
    void pop();
    // Replaces every screen with `screen` (sign-out returns to a fresh launch gate this way).
    void replaceAll(QWidget* screen);
    QWidget* top() const { return currentWidget(); }
    int depth() const { return count(); }

Q_SIGNALS:
    void topChanged(QWidget* screen);

private:
    void adopt(QWidget* screen);
};

} // namespace mebrix::widgets
