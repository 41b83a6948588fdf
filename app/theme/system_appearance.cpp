#include "theme/system_appearance.h"

#include <QGuiApplication>
#include <QPalette>

namespace mebrix::theme {

SystemAppearance& SystemAppearance::instance()
{
    static SystemAppearance appearance;
    return appearance;
}

SystemAppearance::SystemAppearance()
{
    const QByteArray motion = qgetenv("MEBRIX_REDUCED_MOTION").trimmed();
    if (motion == "1" || motion == "0") {
        m_motionFixed = true;
        m_reducedMotion = motion == "1";
    }
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The platform palette, read while it still is the platform's: applyApplicationTheme makes
        // this object before it sets the app's own palette.
        m_platformDark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    }
    const QByteArray dark = qgetenv("MEBRIX_SYSTEM_DARK").trimmed();
    if (dark == "1" || dark == "0") {
        m_darkFixed = true;
        m_dark = dark == "1";
    } else if (m_platformDark) {
        // First guess until the desktop's settings answer.
        m_dark = *m_platformDark;
    }
    refresh();
}

void SystemAppearance::refresh()
{
    if (QCoreApplication::instance())
        readPlatformAppearance(*this);
}

void SystemAppearance::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged(dark);
}

void SystemAppearance::setReducedMotion(bool reduced)
{
    if (reduced == m_reducedMotion)
        return;
    m_reducedMotion = reduced;
    Q_EMIT reducedMotionChanged(reduced);
}

} // namespace mebrix::theme
