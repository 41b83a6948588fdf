/*
 * Turns the exception kept in a cascade's outcome into a message and a type name by rethrowing and
 * catching it, since a std::exception_ptr cannot be inspected directly; failures outside the
 * meeting family give none.
 */
#include "knowledge/cascade_outcome.h"

#include "meetings/meeting_exception.h"

namespace mebrix::knowledge {

std::optional<QString> CascadeOutcome::failureMessage() const
{
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const meetings::MeetingException& error) {
        return error.message();
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<QString> CascadeOutcome::failureType() const
{
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const meetings::MeetingException& error) {
        return error.typeName();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace mebrix::knowledge
