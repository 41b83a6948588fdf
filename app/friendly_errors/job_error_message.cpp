/*
 * Translates the error code of a failed job into a title and an optional hint. Unlike the
 * exception wording, this is a plain lookup by string in a fixed table, with no registry and no
 * note in the request log. A code outside the table gets a general text and is marked as such in
 * the result.
 */
#include "friendly_errors/job_error_message.h"

#include "friendly_errors/shared_texts.h"

#include <QHash>

namespace mebrix::friendly_errors {

using namespace Qt::StringLiterals;

namespace {

// The hint is left out where the table has no advice to give, as for a missing transcript or a
// withdrawn job.
struct JobWording {
    TextPair title;
    std::optional<TextPair> hint;
};

// Built on the first call and shared from then on. Being local to the function, it does not depend
// on the order in which static objects of different source files are initialized, although it
// calls functions from shared. The keys must match the incoming codes exactly, including case:
// "LLM_FAILED" would not find "llm_failed".
const QHash<QString, JobWording>& jobWordings()
{
    static const QHash<QString, JobWording> wordings {
        { u"llm_output_limit"_s,
            { { u"Das Modell hat sein Ausgabelimit erreicht, bevor es antworten konnte."_s,
                  u"The model reached its output limit before it could answer."_s },
                TextPair {
                    u"Bitte ein anderes Modell wählen. Ein erneuter Versuch mit demselben Modell scheitert wieder."_s,
                    u"Please choose a different model. Trying again with the same model will fail again."_s } } },
        { u"llm_empty_response"_s,
            { { u"Das Modell hat nichts geantwortet."_s, u"The model returned nothing."_s },
                shared::tryAgain() } },
        { u"llm_invalid_json"_s,
            { { u"Die Antwort des Modells war nicht auswertbar."_s,
                  u"The model returned an answer that could not be read."_s },
                shared::tryAgain() } },
        { u"llm_model_unknown"_s,
            { { u"Das gewählte Modell steht auf dem Gerät nicht zur Verfügung."_s,
                  u"The chosen model is not available on the device."_s },
                shared::otherModel() } },
        { u"llm_unreachable"_s,
            { { u"Das Sprachmodell ist nicht erreichbar."_s, u"The language model cannot be reached."_s },
                TextPair { u"Bitte später erneut versuchen oder die Administration verständigen."_s,
                    u"Please try again later or tell your administrator."_s } } },
        { u"llm_failed"_s,
            { { u"Das Sprachmodell hat einen Fehler gemeldet."_s,
                  u"The language model reported an error."_s },
                shared::tryAgain() } },
        { u"transcript_missing"_s,
            { { u"Zu diesem Meeting gibt es kein Transkript."_s,
                  u"There is no transcript for this meeting."_s },
                std::nullopt } },
        { u"transcript_empty"_s,
            { { u"Das Transkript enthält keinen auswertbaren Text."_s,
                  u"The transcript contains no usable text."_s },
                std::nullopt } },
        { u"job_max_attempts"_s,
            { { u"Alle Versuche sind verbraucht."_s, u"All attempts have been used up."_s },
                shared::tryAgain() } },
        { u"job_dependency_failed"_s,
            { { u"Ein vorangehender Schritt ist gescheitert."_s, u"An earlier step failed."_s },
                std::nullopt } },
        { u"job_cancelled"_s,
            { { u"Der Auftrag wurde zurückgezogen."_s, u"The job was withdrawn."_s }, std::nullopt } },
    };
    return wordings;
}

} // namespace

FriendlyError jobErrorMessage(const l10n::L& texts, const QString& code)
{
    // The iterator stays valid for the comparison and the reads below because the table is const
    // and lives until the program ends.
    const auto found = jobWordings().constFind(code);
    if (found == jobWordings().cend())
        return { texts.text(u"Der Durchlauf ist gescheitert."_s, u"The run failed."_s),
            shared::tryAgain().in(texts), true };
    // A missing hint stays missing instead of becoming an empty string, so combined() returns the
    // title alone without a trailing line feed. For "job_cancelled" that is just the one sentence,
    // while "llm_failed" gives two lines.
    return { found->title.in(texts), found->hint ? std::optional(found->hint->in(texts)) : std::nullopt,
        false };
}

} // namespace mebrix::friendly_errors
