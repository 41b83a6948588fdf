/*
 * Translates a stored failure by throwing it again and sorting it through typed handlers.
 */
#include "meetings/meeting_guard.h"

#include "meetings/meeting_exception.h"
#include "transport/auth_exception.h"

namespace mebrix::meetings {

using namespace transport;

// The pointer must hold an exception, since std::rethrow_exception is undefined for a null one.
void rethrowAsMeetingFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const MeetingException&) {
        // A bare throw keeps the object's concrete type, so a MeetingNotFoundException stays one.
        throw;
    } catch (const AuthPinMismatchException&) {
        throw MeetingPinMismatchException();
    } catch (const AuthServerException& server) {
        switch (server.statusCode()) {
        case 404:
            throw MeetingNotFoundException();
        case 409:
            throw MeetingRuleException(server.detail());
        case 403:
            throw MeetingForbiddenException(server.detail());
        default:
            throw MeetingException(server.message(), server.hint());
        }
    } catch (const AuthNetworkException& network) {
        throw MeetingNetworkException(network.message());
    } catch (const AuthException& other) {
        // The general handler has to stay last, or it would take failures meant for the specific
        // ones.
        throw MeetingException(other.message(), other.hint());
    }
}

} // namespace mebrix::meetings
