/*
 * Turns the two switches of an ExportChoice into a list of parts and then into their codes;
 * partCodes() builds on parts(), which alone fixes the order.
 */
#include "export/export_choice.h"

namespace mebrix::exports {

QString exportPartCode(ExportPart part)
{
    switch (part) {
    case ExportPart::summary:
        return QStringLiteral("summary");
    case ExportPart::transcript:
        return QStringLiteral("transcript");
    }
    // Reached only by a value outside the enum; gives a null string.
    return {};
}

QList<ExportPart> ExportChoice::parts() const
{
    QList<ExportPart> chosen;
    if (summary)
        chosen.append(ExportPart::summary);
    if (transcript)
        chosen.append(ExportPart::transcript);
    return chosen;
}

QStringList ExportChoice::partCodes() const
{
    QStringList codes;
    for (ExportPart part : parts())
        codes.append(exportPartCode(part));
    return codes;
}

} // namespace mebrix::exports
