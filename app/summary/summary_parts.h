#pragma once

#include <QLatin1StringView>
#include <array>

namespace mebrix::summary {

// The names of the three parts of a summary, as the device names its jobs.
inline constexpr QLatin1StringView partSummary { "summary" };
inline constexpr QLatin1StringView partDecisions { "decisions" };
inline constexpr QLatin1StringView partTasks { "tasks" };
inline constexpr std::array<QLatin1StringView, 3> allParts { partSummary, partDecisions, partTasks };

} // namespace mebrix::summary
