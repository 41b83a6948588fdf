#pragma once

#include <QString>
#include <exception>
#include <optional>

namespace mebrix::knowledge {

// What deleting a project together with its meetings achieved.
struct CascadeOutcome {
    int meetingsDeleted = 0;
    int meetingsTotal = 0;
    bool projectDeleted = false;
    // The meeting exception that stopped the cascade, or none.
    std::exception_ptr failure;

    bool succeeded() const { return projectDeleted && !failure; }
    // The stopping exception's message and type, when there is one.
    std::optional<QString> failureMessage() const;
    std::optional<QString> failureType() const;
};

} // namespace mebrix::knowledge
