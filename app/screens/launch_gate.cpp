#include "screens/launch_gate.h"

#include "screens/splash_view.h"

#include <QVBoxLayout>

namespace mebrix::screens {

LaunchGate::LaunchGate(QWidget* parent)
    : QWidget(parent)
    , m_splash(new SplashView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splash);
}

} // namespace mebrix::screens
