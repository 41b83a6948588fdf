#pragma once

#include "errors/mebrix_exception.h"

namespace mebrix::trust {

// The OS credential storage could not be used. There is deliberately no fallback to a plaintext
// store: callers show this and stop.
class TrustStoreUnavailableException final : public errors::MebrixException {
public:
    using MebrixException::MebrixException;

    // This build has no credential-storage backend at all.
    static TrustStoreUnavailableException notIncluded();
    // The storage answered an operation with an error. `verb` is "lesen", "schreiben" or
    // "loeschen"; `detail` is the platform's error text (or its code when it has none).
    static TrustStoreUnavailableException failed(const QString& verb, const QString& detail);

    QString typeName() const override;
};

} // namespace mebrix::trust
