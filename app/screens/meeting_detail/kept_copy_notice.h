#pragma once

#include "recording/kept_recordings.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;

namespace mebrix::controls {
class AppButton;
}

namespace mebrix::screens {

// On a meeting's screen: the recording of this meeting is kept whole on this computer because the
// device lacks (part of) it, with the upload right there. Follows the kept-recordings folder, so it
// appears as soon as the recording's local copy is closed and goes once the upload is accepted.
class KeptCopyNotice final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeptCopyNotice)
public:
    // `store`: the signed-in account's copies.
    KeptCopyNotice(transport::PinnedConnection connection, QString meetingId, recording::KeptRecordings store,
        QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }
    controls::AppButton* uploadButton() const { return m_upload; }

    void refresh();

Q_SIGNALS:
    // The appliance accepted the upload (the meeting id it went into).
    void uploaded(const QString& meetingId);

private:
    QCoro::Task<> upload();
    void retranslate();

    transport::PinnedConnection m_connection;
    QString m_meetingId;
    recording::KeptRecordings m_store;
    QLabel* m_label = nullptr;
    controls::AppButton* m_upload = nullptr;
    bool m_uploading = false;
};

} // namespace mebrix::screens
