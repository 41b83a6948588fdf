/*
 * Supplies the fixed type name that identifies a settings store failure.
 */
#include "settings/settings_store_exception.h"

namespace mebrix::settings {

QString SettingsStoreException::typeName() const
{
    return QStringLiteral("SettingsStoreException");
}

} // namespace mebrix::settings
