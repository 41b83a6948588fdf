#pragma once

#include <QString>

namespace mebrix::l10n {
class L;
}

namespace mebrix::screens {

// The steps of the onboarding, in their order.
enum class OnboardingStep { searching, choose, manual, verifying, login };

QString stepName(OnboardingStep step);
// The lead text under the title; `choose` depends on whether devices were found.
QString leadText(const l10n::L& texts, OnboardingStep step, bool anyPeerFound);

} // namespace mebrix::screens
