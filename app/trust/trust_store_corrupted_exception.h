#pragma once

#include "errors/mebrix_exception.h"

namespace mebrix::trust {

// A stored pin exists but cannot be read. Raised instead of treating the device as unpinned:
// otherwise pairing would quietly fall back to the weaker comparison with the fingerprint the
// device advertises on the network.
class TrustStoreCorruptedException final : public errors::MebrixException {
public:
    explicit TrustStoreCorruptedException(QString identity);

    const QString& identity() const { return m_identity; }
    // The message followed by the explanation (the hint).
    QString fullText() const;
    QString typeName() const override;

private:
    QString m_identity;
};

} // namespace mebrix::trust
