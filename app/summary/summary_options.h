#pragma once

#include <QString>
#include <optional>

namespace mebrix::summary {

// The user's choices for one summary run.
struct SummaryOptions {
    std::optional<QString> language; // none = automatic; else "de" or "en"
    std::optional<QString> model; // none = the device default
    QString instructions; // additional instructions, may be empty
};

} // namespace mebrix::summary
