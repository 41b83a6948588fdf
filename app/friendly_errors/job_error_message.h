#pragma once

#include "friendly_errors/friendly_error.h"

namespace mebrix::friendly_errors {

// The wording of a summary job's failure code as the device reports it ("llm_output_limit", …);
// an unknown or empty code gets the general text. Never logged.
FriendlyError jobErrorMessage(const l10n::L& texts, const QString& code);

} // namespace mebrix::friendly_errors
