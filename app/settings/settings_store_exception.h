#pragma once

#include "errors/mebrix_exception.h"

namespace mebrix::settings {

// The persistent settings file cannot be opened, read or written. Start-up answers it by running
// on in-memory settings; a failed write is dropped by the settings service.
class SettingsStoreException final : public errors::MebrixException {
public:
    using MebrixException::MebrixException;
    QString typeName() const override;
};

} // namespace mebrix::settings
