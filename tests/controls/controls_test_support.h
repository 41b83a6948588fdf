/*
 * Gives the test process the same look as the app, so that checks of sizes, colours and focus run
 * against the real styling. All of it is process-wide, so a test that switches to dark has to
 * switch back afterwards.
 */
#pragma once

#include "theme/current_theme.h"
#include "theme/mebrix_app_theme.h"
#include "theme/mebrix_typography.h"
#include "theme/theme_palette.h"
#include "theme/theme_style_sheet.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QStyleFactory>

namespace mebrix::testing {

// The app's look on the test application: Fusion, palette, style sheet, bundled fonts, tokens.
inline void applyTestTheme(bool dark)
{
    // A static initialiser runs once per process, so switching themes repeatedly does not register
    // the fonts again. If the variable is unset or the folder is missing, the loop finds no files
    // and the tests run without these fonts.
    static const bool fonts = [] {
        const QDir dir(qEnvironmentVariable("MEBRIX_SOURCE_DIR") + QStringLiteral("/assets/fonts"));
        for (const QString& file : dir.entryList({ QStringLiteral("*.ttf") }))
            QFontDatabase::addApplicationFont(dir.filePath(file));
        return true;
    }();
    Q_UNUSED(fonts);
    const theme::MebrixTheme theme = theme::MebrixAppTheme::forBrightness(dark);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(theme::MebrixTypography::font(theme::TextStyle::BodyMedium));
    QApplication::setPalette(theme::toPalette(theme));
    qApp->setStyleSheet(theme::styleSheet(theme));
    theme::CurrentTheme::instance().setTheme(theme);
}

} // namespace mebrix::testing
