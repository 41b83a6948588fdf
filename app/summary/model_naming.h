#pragma once

#include "summary/model_catalog.h"

#include <QList>
#include <QString>
#include <optional>

namespace mebrix::l10n {
class L;
}

namespace mebrix::summary {

// "llama3.1:8b-instruct-q4" -> "Llama 3.1": the family before the tag, words capitalised, a blank
// between letters and a following number. The trimmed name when nothing is left.
QString modelDisplayName(const QString& name);
// "llama3.1:8b-instruct-q4" -> "8B": the first piece of the tag that is a parameter count.
std::optional<QString> modelParameterSize(const QString& name);
// 950000 -> "950 KB", 4700000000 -> "4.7 GB", 12400000000 -> "12 GB"; none for absent or < 1.
std::optional<QString> formatModelSize(std::optional<qint64> bytes);
// The display name, plus " · " and the parameter size when there is one.
QString modelLabel(const QString& name);
// The raw name (when it differs from the label) and the formatted size, joined by " · ".
std::optional<QString> modelDetailLine(const QString& name, std::optional<qint64> sizeBytes);

// One entry of a model drop-down; value none stands for the device default.
struct SummaryModelItem {
    std::optional<QString> value;
    QString label;
    std::optional<QString> detail;

    friend bool operator==(const SummaryModelItem&, const SummaryModelItem&) = default;
};

// The device default first, then one entry per model of the catalogue.
QList<SummaryModelItem> summaryModelItems(const ModelCatalog& catalog, const l10n::L& texts);
// The model when the catalogue lists one of exactly that name; otherwise none (the device default).
std::optional<QString> summaryModelValueIn(const ModelCatalog& catalog, const std::optional<QString>& model);

} // namespace mebrix::summary
