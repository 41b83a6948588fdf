#pragma once

#include <QFont>
#include <QString>

namespace mebrix::exports {

// The three bundled fonts of the PDF, registered once per app run and shared by every export.
struct PdfFonts {
    QString regularFamily;
    QString strongFamily;
    QString strongStyle;
    QString monoFamily;

    // Throws ExportException when a font cannot be loaded.
    static const PdfFonts& shared();

    QFont regular(qreal points) const;
    QFont strong(qreal points) const;
    QFont mono(qreal points) const;
};

} // namespace mebrix::exports
