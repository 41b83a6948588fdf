/*
 * Maps the appliance's stage text to a ProcessingStage, matching case exactly.
 */
#include "meetings/processing_stage.h"

#include <QString>

namespace mebrix::meetings {

using namespace Qt::StringLiterals;

std::optional<ProcessingStage> processingStageFromCode(const QJsonValue& code)
{
    if (!code.isString())
        return std::nullopt;
    const QString text = code.toString();
    if (text.isEmpty())
        return std::nullopt;
    if (text == "transcribing"_L1)
        return ProcessingStage::transcribing;
    if (text == "summarizing"_L1)
        return ProcessingStage::summarizing;
    if (text == "failed"_L1)
        return ProcessingStage::failed;
    // Text that is present but unfamiliar stays distinct from no stage at all, so callers can tell
    // the two apart.
    return ProcessingStage::unknown;
}

} // namespace mebrix::meetings
