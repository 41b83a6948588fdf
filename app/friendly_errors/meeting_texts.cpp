/*
 * Fills the registry with the wording for failures of the meeting client. A failure type gets
 * either a fixed German and English pair with a hint, or a callback that builds the text from the
 * exception itself. The base class MeetingException gets a general text as the fallback for the
 * family.
 */
#include "friendly_errors/family_texts.h"
#include "friendly_errors/shared_texts.h"
#include "meetings/meeting_exception.h"

namespace mebrix::friendly_errors {

using namespace Qt::StringLiterals;
using namespace meetings;

void registerMeetingTexts(FriendlyErrorRegistry& registry)
{
    registry.add<MeetingNotFoundException>(
        { u"Dieses Meeting ist nicht verfügbar."_s, u"This meeting is not available."_s },
        TextPair { u"Es wurde gelöscht, oder Ihr Konto hat keinen Zugriff darauf."_s,
            u"It was deleted, or your account has no access to it."_s });

    // The device words its own rules and refusals best; they are shown as they come, without hint.
    const auto deviceWords = [](const l10n::L&, const MeetingException& failure) -> std::optional<FriendlyError> {
        // The text is the exception's own message whatever the app language is, which is why the
        // language argument stays unnamed.
        return FriendlyError { failure.message(), std::nullopt };
    };
    registry.add<MeetingForbiddenException>(
        [deviceWords](const l10n::L& texts, const MeetingForbiddenException& failure) {
            return deviceWords(texts, failure);
        });
    registry.add<MeetingRuleException>([deviceWords](const l10n::L& texts, const MeetingRuleException& failure) {
        return deviceWords(texts, failure);
    });

    registry.add<MeetingNetworkException>(shared::unreachable(), shared::sameNetworkHint());
    registry.add<MeetingPinMismatchException>(shared::pinMismatch(), shared::certificateChangedHint());

    // Registered for the base class, so the wording names no cause and just suggests another try.
    registry.addFamilyFallback<MeetingException>(
        { u"Die Anfrage an das Gerät ist fehlgeschlagen."_s, u"The request to the device failed."_s },
        shared::tryAgain());
}

} // namespace mebrix::friendly_errors
