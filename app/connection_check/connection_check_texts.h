#pragma once

#include "connection_check/connection_check.h"
#include "l10n/l.h"

namespace mebrix::connection_check {

// "Erreichbar" / "Reachable", "Angemeldet" / "Signed in", "Dienste bereit" / "Services ready".
QString stageTitle(const l10n::L& texts, ConnectionStage stage);

// The line a report row shows for an outcome ("Wird geprüft …", "Das Gerät hat geantwortet (12 ms), …").
QString outcomeMessage(const l10n::L& texts, const StageOutcome& outcome);

// A short word for the state, spoken with the row (the icon alone says it only to the eye).
QString stateName(const l10n::L& texts, const StageOutcome& outcome);

} // namespace mebrix::connection_check
