#pragma once

#include "transport/authorized_request.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <exception>

namespace mebrix::rights {

// Which mapping a failed request gets. The administration (and the projects client) map every
// server status; the own-account calls of the rights client each have their own small table.
enum class GuardRule {
    Administration, // 404 not found, 409 rule, 403 forbidden, others plain
    Projects, // the projects client: as the administration
    Me, // everything plain
    UpdateMe, // 400/409 rule, 404 not found, others plain
    SelectableUsers, // 403 forbidden, others plain
};

// Rethrows `failure` as a member of the meeting family by `rule`: pin mismatch, server answers,
// then every other failure of the request layer's authentication family as a plain
// MeetingException with its message and hint. Anything else goes on unchanged.
[[noreturn]] void rethrowGuarded(GuardRule rule, std::exception_ptr failure);

// One request through the pinned request layer with its failures mapped by `rule`.
QCoro::Task<QJsonValue> guardedRequest(GuardRule rule, QByteArray method, transport::DeviceRequest request);

} // namespace mebrix::rights
