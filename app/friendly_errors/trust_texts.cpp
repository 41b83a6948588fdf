/*
 * Fills the registry with the wording for the two ways in which the stored connection details can
 * fail: reading them and saving them.
 */
#include "friendly_errors/family_texts.h"
#include "friendly_errors/shared_texts.h"
#include "trust/trust_store_corrupted_exception.h"
#include "trust/trust_store_unavailable_exception.h"

namespace mebrix::friendly_errors {

using namespace Qt::StringLiterals;
using namespace trust;

void registerTrustTexts(FriendlyErrorRegistry& registry)
{
    // Unreadable details can be replaced by setting up the connection again, whereas a failed save
    // would probably just fail again, hence the different hint below.
    registry.add<TrustStoreCorruptedException>({ u"Die gespeicherten Verbindungsdaten sind unlesbar."_s,
                                                   u"The stored connection details are unreadable."_s },
        TextPair { u"Bitte die Verbindung neu einrichten."_s, u"Please set up the connection again."_s });
    registry.add<TrustStoreUnavailableException>(
        { u"Die Verbindungsdaten konnten nicht gespeichert werden."_s,
            u"The connection details could not be saved."_s },
        TextPair { u"Bitte die IT-Betreuung fragen."_s, u"Please contact your IT team."_s });
}

} // namespace mebrix::friendly_errors
