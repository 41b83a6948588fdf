#pragma once

#include "errors/mebrix_exception.h"

namespace mebrix::exports {

// A document could not be built (fonts missing, writer refused) or written. Users only ever see
// the export dialog's own message for it.
class ExportException final : public errors::MebrixException {
public:
    using MebrixException::MebrixException;
    QString typeName() const override { return QStringLiteral("ExportException"); }
};

} // namespace mebrix::exports
