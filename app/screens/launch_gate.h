#pragma once

#include <QWidget>

namespace mebrix::screens {

class SplashView;

// The home screen: decides which device to talk to. For now it only shows the start splash while
// the device search is still to come.
class LaunchGate final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LaunchGate)
public:
    explicit LaunchGate(QWidget* parent = nullptr);

    bool isSearching() const { return m_searching; }
    SplashView* splash() const { return m_splash; }

private:
    bool m_searching = true;
    SplashView* m_splash;
};

} // namespace mebrix::screens
