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
    const QByteArray dark = qgetenv("MEBRIX_SYSTEM_DARK").trimmed();
    if (dark == "1" || dark == "0") {
        m_darkFixed = true;
        m_dark = dark == "1";
    } else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // First guess before the platform answers: the platform palette, as long as the app has
        // not replaced it with its own yet.
        m_dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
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
