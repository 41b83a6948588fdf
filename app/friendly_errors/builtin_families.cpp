#include "friendly_errors/family_texts.h"
#include "friendly_errors/friendly_error_registry.h"

namespace mebrix::friendly_errors {

// A new exception family plugs in here: its texts file plus one line.
static FriendlyErrorRegistry buildRegistry()
{
    FriendlyErrorRegistry registry;
    registerAuthTexts(registry);
    registerFingerprintTexts(registry);
    registerTrustTexts(registry);
    registerOnboardingSignalTexts(registry);
    registerMeetingTexts(registry);
    registerSummaryTexts(registry);
    registerRecordingTexts(registry);
    return registry;
}

const FriendlyErrorRegistry& FriendlyErrorRegistry::builtIn()
{
    static const FriendlyErrorRegistry registry = buildRegistry();
    return registry;
}

} // namespace mebrix::friendly_errors
