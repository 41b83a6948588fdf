/*
 * Supplies the real network functions as defaults for the replaceable operations, each wrapped in
 * a std::function.
 */
#include "pairing/pairing_operations.h"

#include "pairing/fingerprint_probe.h"

namespace mebrix::pairing {

PairingOperations::FetchFingerprint PairingOperations::defaultFetchServerFingerprint()
{
    // The qualification is needed here and below: the struct has members of the same names, which
    // an unqualified name would find first.
    return &pairing::fetchServerFingerprint;
}

PairingOperations::FetchCertificateName PairingOperations::defaultFetchServerCertificateName()
{
    return &pairing::fetchServerCertificateName;
}

PairingOperations::HealthCheck PairingOperations::defaultAnswersAsMebrix()
{
    return &pairing::answersAsMebrix;
}

PairingOperations::SignIn PairingOperations::defaultLoginDevice()
{
    return &pairing::loginDevice;
}

PairingOperations::AuthorizedGet PairingOperations::defaultAuthorizedGet()
{
    return &transport::authorizedGet;
}

} // namespace mebrix::pairing
