/*
 * Runs a three-stage check of a device as a coroutine and turns whatever goes wrong into a
 * CheckProblem. runConnectionCheck awaits one helper per stage, appends its outcome to the report
 * and passes the report so far to the progress handler; the next stage starts only when the last
 * outcome is ok. The helpers catch std::exception themselves and map it through problemFor, each
 * with its own fallback for failures that problemFor does not know. Outcome i in a report belongs
 * to kStages[i], and both skipFrom and withRunningStage depend on that order.
 */
#include "connection_check/connection_check.h"

#include "connection_check/device_status.h"
#include "pairing/fingerprint_probe_exception.h"
#include "transport/auth_exception.h"

#include <QElapsedTimer>
#include <chrono>

using namespace Qt::StringLiterals;
using namespace mebrix::transport;

namespace mebrix::connection_check {

namespace {

// Passed separately to the session request and to the status request; the fingerprint check is
// called without it.
constexpr std::chrono::milliseconds kStageTimeout { 5000 };
const QString kAccountDisabledCode = u"account_disabled"_s;

StageOutcome failedWith(ConnectionStage stage, CheckProblem problem)
{
    return { stage, StageState::failed, problem, std::nullopt, std::nullopt };
}

// Every stage after `from` as skipped.
void skipFrom(ConnectionReport& report, int from)
{
    // `from` is an index into kStages and must equal the number of outcomes already in the report,
    // otherwise a stage would appear twice or be left out.
    for (int i = from; i < int(std::size(kStages)); ++i)
        report.append({ kStages[i], StageState::skipped, std::nullopt, std::nullopt, std::nullopt });
}

void tell(const ProgressHandler& progress, const ConnectionReport& report)
{
    // Calling an empty std::function throws std::bad_function_call, so this test is what allows a
    // caller to pass no handler.
    if (progress)
        progress(report);
}

// Service and peer are taken by value so that they live in the coroutine frame; a reference could
// dangle once the coroutine is suspended. The other stage coroutines do the same.
QCoro::Task<StageOutcome> checkReachable(pairing::PairingService service, discovery::AppliancePeer peer)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    try {
        auto task = service.checkFingerprint(peer);
        const pairing::FingerprintCheck check = co_await std::move(task);
        switch (check.status) {
        case pairing::FingerprintCheckStatus::trusted:
            // The time covers the whole awaited check, from before the task was created until its
            // result was back.
            co_return StageOutcome { ConnectionStage::reachable, StageState::ok, std::nullopt,
                stopwatch.elapsed(), std::nullopt };
        case pairing::FingerprintCheckStatus::changed:
            co_return failedWith(ConnectionStage::reachable, CheckProblem::fingerprintMismatch);
        default:
            // Only `trusted` passes. Any status other than `trusted` and `changed` counts as
            // having no pin.
            co_return failedWith(ConnectionStage::reachable, CheckProblem::notPinned);
        }
    } catch (const std::exception& failure) {
        // An exception of a type problemFor does not know, such as a plain std::runtime_error,
        // counts as notReachable here, as sessionExpired in the sign-in stage and as serverError
        // in the services stage.
        co_return failedWith(ConnectionStage::reachable,
            problemFor(failure, ConnectionStage::reachable).value_or(CheckProblem::notReachable));
    }
}

QCoro::Task<StageOutcome> checkSignedIn(pairing::PairingService service, discovery::AppliancePeer peer)
{
    try {
        auto task = service.whoAmI(peer, kStageTimeout);
        // The answer itself is dropped: a call that returns without throwing is the proof that the
        // session is accepted.
        co_await std::move(task);
        co_return StageOutcome { ConnectionStage::authenticated, StageState::ok, std::nullopt, std::nullopt,
            std::nullopt };
    } catch (const std::exception& failure) {
        co_return failedWith(ConnectionStage::authenticated,
            problemFor(failure, ConnectionStage::authenticated).value_or(CheckProblem::sessionExpired));
    }
}

// Reports only the first problem found, so with both services down the user reads about
// transcription alone. The model's name goes out as detail once the model service is reachable:
// with default_model "x" and default_model_present false the result is modelMissing with detail
// "x".
StageOutcome judgeStatus(const std::optional<DeviceStatus>& status)
{
    const ConnectionStage stage = ConnectionStage::services;
    if (!status)
        return failedWith(stage, CheckProblem::serverError);
    if (!status->transcription.reachable)
        return failedWith(stage, CheckProblem::transcriptionNotReady);
    if (!status->llm.reachable)
        return failedWith(stage, CheckProblem::modelNotReady);
    if (!status->llm.defaultModelPresent)
        return { stage, StageState::failed, CheckProblem::modelMissing, std::nullopt,
            status->llm.defaultModel };
    return { stage, StageState::ok, std::nullopt, std::nullopt, status->llm.defaultModel };
}

QCoro::Task<StageOutcome> checkServices(pairing::PairingService service, discovery::AppliancePeer peer)
{
    try {
        auto task = service.authorizedGet(peer, u"/api/v1/status"_s, kStageTimeout);
        const QJsonValue answer = co_await std::move(task);
        // An answer that is not a JSON object gives no DeviceStatus, which judgeStatus turns into
        // serverError.
        co_return judgeStatus(DeviceStatus::tryFrom(answer));
    } catch (const AuthServerException& failure) {
        // An older device without the status route.
        if (failure.statusCode() == 404)
            co_return StageOutcome { ConnectionStage::services, StageState::unsupported, std::nullopt,
                std::nullopt, std::nullopt };
        // This handler has to stand before the std::exception one, because handlers are tried in
        // order and the general one would report a 404 as serverError instead of unsupported.
        co_return failedWith(ConnectionStage::services,
            problemFor(failure, ConnectionStage::services).value_or(CheckProblem::serverError));
    } catch (const std::exception& failure) {
        co_return failedWith(ConnectionStage::services,
            problemFor(failure, ConnectionStage::services).value_or(CheckProblem::serverError));
    }
}

} // namespace

QString toString(ConnectionStage stage)
{
    switch (stage) {
    case ConnectionStage::reachable:
        return u"reachable"_s;
    case ConnectionStage::authenticated:
        return u"authenticated"_s;
    case ConnectionStage::services:
        return u"services"_s;
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers can warn
    // when a new enumerator is not handled; the other overloads work the same way.
    return {};
}

QString toString(StageState state)
{
    switch (state) {
    case StageState::running:
        return u"running"_s;
    case StageState::ok:
        return u"ok"_s;
    case StageState::failed:
        return u"failed"_s;
    case StageState::unsupported:
        return u"unsupported"_s;
    case StageState::skipped:
        return u"skipped"_s;
    }
    return {};
}

QString toString(CheckProblem problem)
{
    switch (problem) {
    case CheckProblem::notReachable:
        return u"notReachable"_s;
    case CheckProblem::fingerprintMismatch:
        return u"fingerprintMismatch"_s;
    case CheckProblem::notPinned:
        return u"notPinned"_s;
    case CheckProblem::sessionExpired:
        return u"sessionExpired"_s;
    case CheckProblem::accountDisabled:
        return u"accountDisabled"_s;
    case CheckProblem::transcriptionNotReady:
        return u"transcriptionNotReady"_s;
    case CheckProblem::modelNotReady:
        return u"modelNotReady"_s;
    case CheckProblem::modelMissing:
        return u"modelMissing"_s;
    case CheckProblem::serverError:
        return u"serverError"_s;
    }
    return {};
}

std::optional<CheckProblem> problemFor(const std::exception& failure, ConnectionStage stage)
{
    if (dynamic_cast<const AuthNotLoggedInException*>(&failure)
        || dynamic_cast<const AuthTokenRejectedException*>(&failure))
        return CheckProblem::sessionExpired;
    if (dynamic_cast<const AuthNotPinnedException*>(&failure))
        return CheckProblem::notPinned;
    if (const auto* server = dynamic_cast<const AuthServerException*>(&failure)) {
        // The device's error codes travel in the exception's problem list.
        if (server->problems().contains(kAccountDisabledCode))
            return CheckProblem::accountDisabled;
        // The error code is tested before the status, so a 401 or a 500 that carries it still
        // means a disabled account.
        if (server->statusCode() == 401)
            return CheckProblem::sessionExpired;
        if (server->statusCode() == 403)
            return stage == ConnectionStage::services ? CheckProblem::serverError
                                                      : CheckProblem::accountDisabled;
        // Every remaining status ends here, so a server exception always yields a problem and
        // never reaches the stage's fallback.
        return CheckProblem::serverError;
    }
    if (dynamic_cast<const AuthAccountDisabledException*>(&failure))
        return CheckProblem::accountDisabled;
    if (dynamic_cast<const AuthNetworkException*>(&failure)
        || dynamic_cast<const pairing::FingerprintTimeoutException*>(&failure))
        return CheckProblem::notReachable;
    if (dynamic_cast<const AuthPinMismatchException*>(&failure))
        return CheckProblem::fingerprintMismatch;
    // None means the type is unknown here; the caller decides what that stands for in its stage.
    return std::nullopt;
}

// The pointer must hold an exception, since std::rethrow_exception has undefined behaviour on a
// null one. Rethrowing gives access to the object with its real type, which the other overload
// needs for its casts; something thrown that is not a std::exception gives none.
std::optional<CheckProblem> problemFor(const std::exception_ptr& failure, ConnectionStage stage)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return problemFor(e, stage);
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<ConnectionReport> runConnectionCheck(
    ProgressHandler progress, pairing::PairingService service, discovery::AppliancePeer peer)
{
    ConnectionReport report;

    auto reachable = checkReachable(service, peer);
    report.append(co_await std::move(reachable));
    tell(progress, report);
    if (report.last().state != StageState::ok) {
        // Index 1 is the sign-in stage. After a failed first stage the handler has seen a list of
        // one outcome, and now gets the full list of three: failed, skipped, skipped.
        skipFrom(report, 1);
        tell(progress, report);
        co_return report;
    }

    auto signedIn = checkSignedIn(service, peer);
    report.append(co_await std::move(signedIn));
    tell(progress, report);
    if (report.last().state != StageState::ok) {
        // Two outcomes are in the list by now, so only the services stage is left to skip.
        skipFrom(report, 2);
        tell(progress, report);
        co_return report;
    }

    auto services = checkServices(service, peer);
    // Nothing follows this stage, so its outcome needs no test: ok, failed and unsupported all
    // complete the list.
    report.append(co_await std::move(services));
    tell(progress, report);
    co_return report;
}

ConnectionReport withRunningStage(ConnectionReport reported)
{
    // The check stops at an outcome that is not ok, so no further stage is about to run and the
    // list stays as it is.
    if (!reported.isEmpty() && reported.last().state != StageState::ok)
        return reported;
    // With all three stages passed, the index below would be 3, one past the end of kStages.
    if (reported.size() >= qsizetype(std::size(kStages)))
        return reported;
    // The number of outcomes is also the index of the next stage: after one passed outcome,
    // kStages[1] (authenticated) shows as running. The list is a by-value copy, so the caller's
    // own report keeps only real outcomes.
    reported.append(
        { kStages[reported.size()], StageState::running, std::nullopt, std::nullopt, std::nullopt });
    return reported;
}

} // namespace mebrix::connection_check
