/*
 * Builds the error for an unreadable stored pin, with a hint that tells the user how to pin the
 * device again.
 */
#include "trust/trust_store_corrupted_exception.h"

namespace mebrix::trust {

using namespace Qt::StringLiterals;

// The base is built before m_identity, so arg() reads the identity before the move takes it.
TrustStoreCorruptedException::TrustStoreCorruptedException(QString identity)
    : MebrixException(u"Der gespeicherte Pin fuer \"%1\" ist unlesbar."_s.arg(identity),
        u"Der Datensatz wird nicht stillschweigend ignoriert, weil sonst still auf den schwaecheren "
        u"TXT-Vergleich zurueckgefallen wuerde. Pin loeschen und nach geprueftem Fingerprint neu pinnen."_s)
    , m_identity(std::move(identity))
{
}

QString TrustStoreCorruptedException::fullText() const
{
    return message() + u' ' + hint();
}

QString TrustStoreCorruptedException::typeName() const
{
    return u"TrustStoreCorruptedException"_s;
}

} // namespace mebrix::trust
