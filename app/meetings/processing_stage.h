#pragma once

#include <QJsonValue>
#include <optional>

namespace mebrix::meetings {

// What the appliance is doing with a recorded meeting.
enum class ProcessingStage { transcribing, summarizing, failed, unknown };

// None for a missing, empty or non-string value; unknown for any other text.
std::optional<ProcessingStage> processingStageFromCode(const QJsonValue& code);

} // namespace mebrix::meetings
