#pragma once

#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

namespace mebrix::transport {

// One JSON request to the appliance over the pinned transport. Fill it with designated
// initializers, or from a PinnedConnection with DeviceRequest::to(connection, path).
struct DeviceRequest {
    QString host;
    QString path; // may carry a query after "?"
    QString pinnedFingerprint;
    int port = 0;
    std::optional<QString> sniHost;
    std::chrono::milliseconds timeout { 10000 };
    std::optional<QString> token; // bearer; none for sign-in and the health probe
    // The JSON text of the body (for a fixed key order use JsonObjectWriter); none sends no body.
    std::optional<QByteArray> payload;
    QList<int> benignStatuses; // only marks log lines as expected

    static DeviceRequest to(const PinnedConnection& connection, QString path,
        std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
};

// The one request function: connect (pin verified before a byte is written), send, read the
// whole answer, report to Reachability, interpret. Returns the decoded JSON value (Undefined for
// "none"); throws the AuthException family. Each of connect, answer head and body has its own
// time limit of request.timeout.
QCoro::Task<QJsonValue> pinnedRequest(QByteArray method, DeviceRequest request);

QCoro::Task<QJsonValue> authorizedGet(DeviceRequest request);
QCoro::Task<QJsonValue> authorizedPost(DeviceRequest request);
QCoro::Task<QJsonValue> authorizedPatch(DeviceRequest request);
QCoro::Task<QJsonValue> authorizedDelete(DeviceRequest request);

// The reason of a time-out: "Zeitueberschreitung nach " + whole seconds + "s".
QString timeoutReason(std::chrono::milliseconds timeout);

} // namespace mebrix::transport
