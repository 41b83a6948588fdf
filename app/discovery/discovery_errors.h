#pragma once

#include "errors/mebrix_exception.h"

namespace mebrix::discovery {

// A search was started while the same service still searches.
class DiscoveryStateError final : public errors::MebrixException {
public:
    DiscoveryStateError();
    QString typeName() const override { return QStringLiteral("StateError"); }
};

// The platform's DNS-SD browser is missing or failed (no daemon, no permission, a browse error).
class DnsSdException final : public errors::MebrixException {
public:
    using MebrixException::MebrixException;
    QString typeName() const override { return QStringLiteral("DnsSdException"); }
};

} // namespace mebrix::discovery
