#pragma once

#include "upload/audio_upload.h"

#include <QObject>
#include <optional>

namespace mebrix::upload {

// The observable progress of one upload: none while the meeting is being created.
class UploadProgressValue final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadProgressValue)

public:
    explicit UploadProgressValue(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    const std::optional<UploadProgress>& value() const { return m_value; }
    void set(std::optional<UploadProgress> value)
    {
        if (value == m_value)
            return;
        m_value = value;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    std::optional<UploadProgress> m_value;
};

} // namespace mebrix::upload
