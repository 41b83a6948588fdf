/*
 * Supplies two ready-made errors for unusable credential storage, one for a build without a
 * backend and one for a failed operation; each pairs a message with a hint for the user.
 */
#include "trust/trust_store_unavailable_exception.h"

namespace mebrix::trust {

using namespace Qt::StringLiterals;

TrustStoreUnavailableException TrustStoreUnavailableException::notIncluded()
{
    return TrustStoreUnavailableException(u"Der sichere Speicher ist in diesem Build nicht eingebunden."_s,
        u"Der native Teil des Plugins fehlt \u2014 unter Windows heisst das meist: Build ohne Developer "
        u"Mode, "
        u"siehe README."_s);
}

TrustStoreUnavailableException TrustStoreUnavailableException::failed(
    const QString& verb, const QString& detail)
{
    // The two-argument arg() fills both places in one pass, so a "%1" inside detail stays as it
    // is.
    return TrustStoreUnavailableException(u"Der sichere Speicher liess sich nicht %1: %2"_s.arg(verb, detail),
        u"Unter Linux braucht das einen laufenden Secret-Service (GNOME Keyring, KWallet). Auf den anderen "
        u"Plattformen ist das ein Fall fuer das Spike-Protokoll."_s);
}

QString TrustStoreUnavailableException::typeName() const
{
    return u"TrustStoreUnavailableException"_s;
}

} // namespace mebrix::trust
