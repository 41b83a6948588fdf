#pragma once

#include "discovery/appliance_peer.h"
#include "pairing/pairing_service.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace mebrix::connection_check {

// The three stages, in the order they run.
enum class ConnectionStage { reachable, authenticated, services };
inline constexpr ConnectionStage kStages[]
    = { ConnectionStage::reachable, ConnectionStage::authenticated, ConnectionStage::services };

enum class StageState { running, ok, failed, unsupported, skipped };

enum class CheckProblem {
    notReachable,
    fingerprintMismatch,
    notPinned,
    sessionExpired,
    accountDisabled,
    transcriptionNotReady,
    modelNotReady,
    modelMissing,
    serverError,
};

// "reachable", "ok", "serverError", … (logs and test output).
QString toString(ConnectionStage stage);
QString toString(StageState state);
QString toString(CheckProblem problem);

struct StageOutcome {
    ConnectionStage stage = ConnectionStage::reachable;
    StageState state = StageState::running;
    std::optional<CheckProblem> problem;
    std::optional<qint64> durationMs; // reachable only
    std::optional<QString> detail; // services: the default model's name

    friend bool operator==(const StageOutcome&, const StageOutcome&) = default;
};

using ConnectionReport = QList<StageOutcome>;
using ProgressHandler = std::function<void(const ConnectionReport&)>;

// The problem a failure of `stage` stands for, or none. In the services stage (sign-in has just
// passed) a 403 without the code "account_disabled" is the device's fault, not a disabled account.
std::optional<CheckProblem> problemFor(const std::exception& failure, ConnectionStage stage);
std::optional<CheckProblem> problemFor(const std::exception_ptr& failure, ConnectionStage stage);

// Checks the certificate against the pin, the session and the device's services, stopping at the
// first stage that does not pass (later ones come back skipped). Reports the list after each
// stage that ran and, when a stage stopped the check, once more with the skipped ones; returns
// the final list and never throws.
QCoro::Task<ConnectionReport> runConnectionCheck(
    ProgressHandler progress, pairing::PairingService service, discovery::AppliancePeer peer);

// What a screen shows for the outcomes reported so far: those, plus a running outcome for the
// first stage not yet in the list when the list is empty or its last outcome passed. Before the
// first report pass an empty list: the first stage shows as running.
ConnectionReport withRunningStage(ConnectionReport reported);

} // namespace mebrix::connection_check
