/*
 * Translates a stored request failure into the summary family by throwing it again and choosing
 * the new exception by its type and, for server answers, its status.
 */
#include "summary/summary_guard.h"

#include "summary/summary_exception.h"
#include "transport/auth_exception.h"

namespace mebrix::summary {

using namespace transport;

void rethrowAsSummaryFailure(std::exception_ptr failure)
{
    // AuthException stands last so that the pin and server handlers get their turn first; a type
    // that no handler names leaves unchanged.
    try {
        std::rethrow_exception(failure);
    } catch (const SummaryException&) {
        throw;
    } catch (const AuthPinMismatchException&) {
        throw SummaryPinMismatchException();
    } catch (const AuthServerException& server) {
        switch (server.statusCode()) {
        case 400:
            throw SummaryUnknownModelException(server.detail());
        case 404:
            throw SummaryNotReadyException();
        default:
            throw SummaryServerException(server.statusCode(), server.detail());
        }
    } catch (const AuthException& other) {
        throw SummaryNetworkException(other.message());
    }
}

} // namespace mebrix::summary
