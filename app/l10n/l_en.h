/*
 * Supplies English formatting rules by overriding the base class hooks; callers take the shared
 * object from instance(), while the pattern overrides stay protected, for use within the class
 * hierarchy.
 */
#pragma once

#include "l10n/l.h"

namespace mebrix::l10n {

// The English text source ("en").
class LEn final : public L {
public:
    static const LEn& instance();

    QString localeName() const override;
    settings::AppLanguage language() const override { return settings::AppLanguage::english; }
    QLocale locale() const override;
    PluralCategory pluralCategory(qint64 count) const override;

protected:
    QString mediumDatePattern() const override;
    QString timeMinutesPattern() const override;
    QString timeSecondsPattern() const override;
};

} // namespace mebrix::l10n
