/*
 * Puts a theme into effect for the whole application, from fonts and style to palette, style sheet
 * and the shared current theme. Each global setting is compared first and set only if it differs.
 */
#include "widgets/apply_theme.h"

#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"
#include "theme/system_appearance.h"
#include "theme/theme_palette.h"
#include "theme/theme_style_sheet.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QStyle>
#include <QStyleFactory>

// Resources of a static library must be pulled in by name, outside any namespace.
static void initAssets()
{
    Q_INIT_RESOURCE(mebrix_assets);
}

namespace mebrix::widgets {

Q_LOGGING_CATEGORY(lcTheme, "mebrix.theme", QtInfoMsg)

bool registerBundledFonts()
{
    // The static's initialiser runs on the first call only; later calls return the stored answer.
    static const bool available = [] {
        // Must come first: the ":/fonts" paths resolve only once the resource is registered.
        initAssets();
        for (const char* file : { ":/fonts/Montserrat-Regular.ttf", ":/fonts/Montserrat-SemiBold.ttf",
                 ":/fonts/IBMPlexMono-Regular.ttf" }) {
            if (QFontDatabase::addApplicationFont(QString::fromLatin1(file)) < 0)
                qCWarning(lcTheme) << "Schrift nicht geladen:" << file;
        }
        // A font that fails to load is logged and the loop goes on. The result depends on the
        // Montserrat family alone, which may also come from the system.
        return QFontDatabase::families().contains(QStringLiteral("Montserrat"));
    }();
    return available;
}

void applyApplicationTheme(const theme::MebrixTheme& theme)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Without a QApplication nothing is applied, not even the current theme.
    if (!app)
        return;
    // Before the font is chosen below, so that the bundled families can be found.
    registerBundledFonts();
    theme::readSystemAppearanceEarly();
    if (QString::compare(app->style()->name(), QStringLiteral("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    const QFont font = theme::MebrixTypography::font(theme::TextStyle::BodyMedium);
    if (QApplication::font() != font)
        QApplication::setFont(font);
    const QPalette palette = theme::toPalette(theme);
    if (QApplication::palette() != palette)
        QApplication::setPalette(palette);
    const QString sheet = theme::styleSheet(theme);
    // Setting a style sheet makes Qt restyle the widgets, even for an equal text.
    if (app->styleSheet() != sheet)
        app->setStyleSheet(sheet);
    // Last, so that widgets reacting to CurrentTheme::changed find font, palette and sheet already
    // in place.
    theme::CurrentTheme::instance().setTheme(theme);
}

} // namespace mebrix::widgets
