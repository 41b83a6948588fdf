#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <utility>

namespace mebrix::rights {

// What the factory reset deletes besides the content.
struct FactoryResetChoice {
    bool deleteAccounts = false;
};

// What the device deleted, by category.
struct FactoryResetResult {
    QList<std::pair<QString, qint64>> deleted;
    bool accountsDeleted = false;

    qint64 total() const;
    bool isEmpty() const { return total() == 0; }
};

// Counts from "deleted_rows", else "deleted", else the top-level object; only entries with a
// whole-number value count.
FactoryResetResult parseFactoryReset(const QJsonValue& answer, bool accountsDeleted);

// Whether the typed confirmation word is the expected one (trimmed, case-insensitive). A blank
// word never confirms.
bool factoryResetWordMatches(const QString& typed, const QString& expected);

} // namespace mebrix::rights
