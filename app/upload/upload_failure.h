#pragma once

#include "recording/recording_exception.h"

#include <QString>
#include <optional>

namespace mebrix::upload {

// Why an audio upload failed, as the user is told (declaration order is the documented order).
enum class UploadFailure {
    tooLarge,
    unsupportedFormat,
    unsupportedDevice,
    alreadyHasAudio,
    unreadable,
    empty,
    other
};

// "tooLarge", "unsupportedFormat", …
QString uploadFailureName(UploadFailure failure);

// A failed upload. Its detail (the appliance's words, a file-system message) is for logs only.
// Text form (message): "UploadException(" + failure name + ", " + detail + ")".
class UploadException final : public recording::RecordingException {
public:
    explicit UploadException(UploadFailure failure, std::optional<QString> detail = std::nullopt);

    UploadFailure failure() const { return m_failure; }
    const std::optional<QString>& detail() const { return m_detail; }
    QString typeName() const override { return QStringLiteral("UploadException"); }

private:
    UploadFailure m_failure;
    std::optional<QString> m_detail;
};

} // namespace mebrix::upload
