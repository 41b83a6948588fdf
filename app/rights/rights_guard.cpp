/*
 * Sends a device request and translates its failures into meeting exceptions. guardedRequest
 * captures whatever the request throws, rethrowGuarded sorts it by exception type, and
 * throwForStatus then sorts server answers by status under the given rule.
 */
#include "rights/rights_guard.h"

#include "meetings/meeting_exception.h"
#include "transport/auth_exception.h"
#include "transport/transport_error.h"

namespace mebrix::rights {

using namespace mebrix::meetings;
using namespace mebrix::transport;

namespace {

// The same status can end differently: 409 gives a rule exception for UpdateMe but a plain one for
// Me. A case either throws or breaks to the plain exception at the end, so the function never
// returns, as [[noreturn]] promises.
[[noreturn]] void throwForStatus(GuardRule rule, const AuthServerException& error)
{
    const int status = error.statusCode();
    switch (rule) {
    case GuardRule::Administration:
    case GuardRule::Projects:
        if (status == 404)
            throw MeetingNotFoundException();
        if (status == 409)
            throw MeetingRuleException(error.detail());
        if (status == 403)
            throw MeetingForbiddenException(error.detail());
        break;
    case GuardRule::Me:
        break;
    case GuardRule::UpdateMe:
        if (status == 400 || status == 409)
            throw MeetingRuleException(error.detail());
        if (status == 404)
            throw MeetingNotFoundException();
        break;
    case GuardRule::SelectableUsers:
        if (status == 403)
            throw MeetingForbiddenException(error.detail());
        break;
    }
    throw MeetingException(error.message(), error.hint());
}

} // namespace

void rethrowGuarded(GuardRule rule, std::exception_ptr failure)
{
    try {
        // Handlers are tried in order, so the specific types must stand before AuthException,
        // which would also take any type derived from it. With no catch-all, an exception of
        // another type leaves the function unchanged.
        std::rethrow_exception(failure);
    } catch (const AuthPinMismatchException&) {
        throw MeetingPinMismatchException();
    } catch (const AuthServerException& error) {
        throwForStatus(rule, error);
    } catch (const AuthException& error) {
        throw MeetingException(error.message(), error.hint());
    } catch (const TransportError& error) {
        // The request layer maps every other kind itself; a refused certificate is still a pin
        // mismatch when a raw transport failure gets here.
        if (error.isTls())
            throw MeetingPinMismatchException();
        throw;
    }
}

QCoro::Task<QJsonValue> guardedRequest(GuardRule rule, QByteArray method, DeviceRequest request)
{
    // Both are declared outside the try block because they are used after it; the mapping runs
    // once the handler has ended.
    std::exception_ptr failure;
    QJsonValue answer;
    try {
        auto task = pinnedRequest(std::move(method), std::move(request));
        answer = co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        rethrowGuarded(rule, failure);
    co_return answer;
}

} // namespace mebrix::rights
