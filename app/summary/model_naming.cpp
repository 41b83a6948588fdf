/*
 * Turns raw model names and byte counts into the texts of a model drop-down. A name is split at
 * its first colon: the family before it becomes the display name, the tag after it may supply a
 * parameter size. summaryModelItems() joins these into entries whose value stays the raw name, and
 * summaryModelValueIn() checks a chosen value against the catalogue.
 */
#include "summary/model_naming.h"

#include "l10n/l.h"

#include <QRegularExpression>
#include <cmath>

namespace mebrix::summary {

using namespace Qt::StringLiterals;

static const QString separator = u" · "_s;

static bool isLatinLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Example: "my-model7:latest" is cut to "my-model7", becomes "my model7", then "my model 7" and
// finally "My Model 7".
QString modelDisplayName(const QString& name)
{
    const QString trimmed = name.trimmed();
    QString family = trimmed.section(u':', 0, 0);
    family.replace(u'_', u' ').replace(u'-', u' ');
    QString spaced;
    spaced.reserve(family.size() + 4);
    for (qsizetype i = 0; i < family.size(); ++i) {
        const QChar c = family.at(i);
        // Splits only where a digit follows a letter, so "model7" is parted but "7b" stays whole.
        // The test i > 0 protects the look back at the previous character.
        if (i > 0 && c >= u'0' && c <= u'9' && isLatinLetter(family.at(i - 1)))
            spaced.append(u' ');
        spaced.append(c);
    }
    QStringList words = spaced.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
    for (QString& word : words) {
        if (std::any_of(word.cbegin(), word.cend(), isLatinLetter))
            word[0] = word.at(0).toUpper();
    }
    const QString result = words.join(u' ');
    // A name such as ":8b" has no family, so the whole trimmed name is shown instead of an empty
    // label.
    return result.isEmpty() ? trimmed : result;
}

std::optional<QString> modelParameterSize(const QString& name)
{
    const qsizetype colon = name.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    // Anchored at both ends so that the whole piece must be a number with b or m: "1.5b" gives
    // "1.5B", while "q4" and "8bit" are passed over.
    static const QRegularExpression pattern(u"^([0-9]+(?:\\.[0-9]+)?)([bBmM])$"_s);
    const QStringList pieces = name.mid(colon + 1).split(u'-');
    for (const QString& piece : pieces) {
        const auto match = pattern.match(piece.trimmed());
        if (match.hasMatch())
            return match.captured(1) + match.captured(2).toUpper();
    }
    return std::nullopt;
}

std::optional<QString> formatModelSize(std::optional<qint64> bytes)
{
    if (!bytes || *bytes <= 0)
        return std::nullopt;
    const double value = static_cast<double>(*bytes);
    // The unit is chosen after rounding, so 999,999 bytes read "1 MB", not "1000 KB".
    if (std::llround(value / 1e3) < 1000)
        return QString::number(std::llround(value / 1e3)) + u" KB"_s;
    if (std::llround(value / 1e6) < 1000)
        return QString::number(std::llround(value / 1e6)) + u" MB"_s;
    const double billions = value / 1e9;
    // Tests the value as rounded to one decimal: 9.96 billion gives 100 and reads "10 GB", not
    // "10.0 GB", while 9.94 billion gives 99 and reads "9.9 GB".
    if (std::round(billions * 10.0) >= 100.0)
        return QString::number(std::llround(billions)) + u" GB"_s;
    return QString::number(billions, 'f', 1) + u" GB"_s;
}

QString modelLabel(const QString& name)
{
    const QString display = modelDisplayName(name);
    const auto size = modelParameterSize(name);
    return size ? display + separator + *size : display;
}

std::optional<QString> modelDetailLine(const QString& name, std::optional<qint64> sizeBytes)
{
    QStringList pieces;
    const QString trimmed = name.trimmed();
    // The raw name is left out when the label already shows the same text. If there is no size
    // either, the entry has no detail line.
    if (trimmed != modelLabel(name))
        pieces.append(trimmed);
    if (auto size = formatModelSize(sizeBytes))
        pieces.append(*size);
    if (pieces.isEmpty())
        return std::nullopt;
    return pieces.join(separator);
}

QList<SummaryModelItem> summaryModelItems(const ModelCatalog& catalog, const l10n::L& texts)
{
    QList<SummaryModelItem> items;
    items.reserve(catalog.models.size() + 1);
    const QString deviceDefault = texts.text(u"Standard des Geräts"_s, u"Device default"_s);
    // This entry exists even for an empty catalogue, so the list always has at least one choice.
    // The device's model name is shown raw in brackets.
    items.append({ std::nullopt,
        catalog.defaultModel ? deviceDefault + u" ("_s + *catalog.defaultModel + u')' : deviceDefault,
        std::nullopt });
    for (const LlmModel& model : catalog.models)
        items.append({ model.name, modelLabel(model.name), modelDetailLine(model.name, model.sizeBytes) });
    return items;
}

// A choice the catalogue no longer lists falls back to none, and an empty catalogue gives none for
// every choice.
std::optional<QString> summaryModelValueIn(const ModelCatalog& catalog, const std::optional<QString>& model)
{
    if (!model)
        return std::nullopt;
    for (const LlmModel& listed : catalog.models) {
        if (listed.name == *model)
            return model;
    }
    return std::nullopt;
}

} // namespace mebrix::summary
