/*
 * Fills the registry with the wording for failures of the summary client, mostly from the shared
 * texts, so that an unreachable device reads the same here as in the other families.
 */
#include "friendly_errors/family_texts.h"
#include "friendly_errors/shared_texts.h"
#include "summary/summary_exception.h"

namespace mebrix::friendly_errors {

using namespace Qt::StringLiterals;
using namespace summary;

void registerSummaryTexts(FriendlyErrorRegistry& registry)
{
    // Registered without a hint, since a summary that does not exist yet is a normal state with
    // nothing to repair.
    registry.add<SummaryNotReadyException>({ u"Für dieses Meeting gibt es noch keine Zusammenfassung."_s,
        u"There is no summary for this meeting yet."_s });
    registry.add<SummaryUnknownModelException>(
        { u"Das gewählte Modell steht auf dem Gerät nicht zur Verfügung."_s,
            u"The selected model is not available on the device."_s },
        shared::otherModel());
    registry.add<SummaryServerException>(shared::unexpectedResponse(), shared::versionMismatchHint());
    registry.add<SummaryNetworkException>(shared::unreachable(), shared::sameNetworkHint());
    registry.add<SummaryPinMismatchException>(shared::pinMismatch(), shared::certificateChangedHint());
}

} // namespace mebrix::friendly_errors
