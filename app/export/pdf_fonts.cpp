/*
 * Loads three font faces from the embedded resources into Qt's application font database and hands
 * out QFont objects built from the family names Qt reports for them. The loading runs once, on the
 * first call of shared(), and the size-taking methods rely on the names stored there. They all go
 * through one helper, so hinting and kerning are the same for every face.
 */
#include "export/pdf_fonts.h"

#include "export/export_exception.h"

#include <QFile>
#include <QFontDatabase>
#include <mutex>
#include <optional>

// Resources of a static library must be pulled in by name, outside any namespace.
static void initExportAssets()
{
    Q_INIT_RESOURCE(mebrix_assets);
}

namespace mebrix::exports {

namespace {

struct LoadedFace {
    QString family;
    QString style;
};

std::optional<LoadedFace> loadFace(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    // A negative id means Qt did not accept the data, and first() needs a list that is not empty.
    if (id < 0 || families.isEmpty())
        return std::nullopt;
    // The style name tells the semibold face from the regular one of the same family.
    QString style;
    for (const QString& candidate : QFontDatabase::styles(families.first())) {
        if (candidate.contains(QStringLiteral("SemiBold"), Qt::CaseInsensitive))
            style = candidate;
    }
    return LoadedFace { families.first(), style };
}

QFont makeFont(const QString& family, qreal points)
{
    QFont font(family);
    font.setPointSizeF(points);
    // Unhinted metrics: what is measured is what the PDF shows at any zoom.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

} // namespace

const PdfFonts& PdfFonts::shared()
{
    static std::optional<PdfFonts> fonts;
    static std::once_flag once;
    // A failed load uses up the flag too, because the lambda still returns normally: fonts stays
    // empty and every later call throws again without another attempt.
    std::call_once(once, [] {
        initExportAssets();
        const auto regular = loadFace(QStringLiteral(":/fonts/Montserrat-Regular.ttf"));
        const auto strong = loadFace(QStringLiteral(":/fonts/Montserrat-SemiBold.ttf"));
        const auto mono = loadFace(QStringLiteral(":/fonts/IBMPlexMono-Regular.ttf"));
        // All or nothing: one missing face leaves fonts empty, so no caller gets a partly filled
        // set.
        if (regular && strong && mono)
            fonts = PdfFonts { regular->family, strong->family, strong->style, mono->family };
    });
    if (!fonts)
        throw ExportException(QStringLiteral("Die Schriften des PDF-Exports konnten nicht geladen werden."),
            QStringLiteral("assets/fonts fehlt in den Ressourcen."));
    return *fonts;
}

QFont PdfFonts::regular(qreal points) const
{
    QFont font = makeFont(regularFamily, points);
    font.setWeight(QFont::Normal);
    return font;
}

QFont PdfFonts::strong(qreal points) const
{
    QFont font = makeFont(strongFamily, points);
    // The family name alone may cover the regular face as well, so the weight is what asks for the
    // semibold one.
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont PdfFonts::mono(qreal points) const
{
    return makeFont(monoFamily, points);
}

} // namespace mebrix::exports
