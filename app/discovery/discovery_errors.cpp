/*
 * Fixes the message of the error thrown when searches would overlap.
 */
#include "discovery/discovery_errors.h"

namespace mebrix::discovery {

DiscoveryStateError::DiscoveryStateError()
    : MebrixException(QStringLiteral("Es laeuft schon eine Suche — vorher stop() aufrufen."))
{
}

} // namespace mebrix::discovery
