#pragma once

#include "pairing/device_token.h"
#include "pairing/sign_in.h"
#include "transport/authorized_request.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace mebrix::pairing {

// The network operations the pairing service relies on. Defaults are the real probe and request
// functions; tests replace single ones. A replacement is kept alive by every running call of the
// service, so a capturing coroutine lambda is safe here.
struct PairingOperations {
    using FetchFingerprint = std::function<QCoro::Task<QString>(
        QString host, int port, std::optional<QString> sniHost, std::chrono::milliseconds timeout)>;
    using FetchCertificateName = std::function<QCoro::Task<std::optional<QString>>(
        QString host, int port, std::optional<QString> sniHost, std::chrono::milliseconds timeout)>;
    using HealthCheck = std::function<QCoro::Task<bool>(HealthProbe probe)>;
    using SignIn = std::function<QCoro::Task<DeviceToken>(LoginRequest request)>;
    using AuthorizedGet = std::function<QCoro::Task<QJsonValue>(transport::DeviceRequest request)>;

    FetchFingerprint fetchServerFingerprint = defaultFetchServerFingerprint();
    FetchCertificateName fetchServerCertificateName = defaultFetchServerCertificateName();
    HealthCheck answersAsMebrix = defaultAnswersAsMebrix();
    SignIn loginDevice = defaultLoginDevice();
    AuthorizedGet authorizedGet = defaultAuthorizedGet();

    static FetchFingerprint defaultFetchServerFingerprint();
    static FetchCertificateName defaultFetchServerCertificateName();
    static HealthCheck defaultAnswersAsMebrix();
    static SignIn defaultLoginDevice();
    static AuthorizedGet defaultAuthorizedGet();
};

} // namespace mebrix::pairing
