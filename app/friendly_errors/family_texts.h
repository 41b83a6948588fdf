#pragma once

namespace mebrix::friendly_errors {

class FriendlyErrorRegistry;

// One function per exception family, each in its own file; builtin_families.cpp calls them all.
void registerAuthTexts(FriendlyErrorRegistry& registry);
void registerFingerprintTexts(FriendlyErrorRegistry& registry);
void registerTrustTexts(FriendlyErrorRegistry& registry);
void registerOnboardingSignalTexts(FriendlyErrorRegistry& registry);
void registerMeetingTexts(FriendlyErrorRegistry& registry);
void registerSummaryTexts(FriendlyErrorRegistry& registry);
void registerRecordingTexts(FriendlyErrorRegistry& registry);

} // namespace mebrix::friendly_errors
