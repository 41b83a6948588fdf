#pragma once

#include "recording/kept_recordings.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

class QLabel;

namespace mebrix::controls {
class AppButton;
}

namespace mebrix::screens {

// Recordings whose audio is only on this computer (the stream to the device broke, or the app
// ended mid-recording): a strip that says so, with one button that uploads them all. Nothing
// while there are none.
class KeptRecordingsBanner final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeptRecordingsBanner)
public:
    // `uploaded` runs after every upload that reached the device (the lists fetch again).
    KeptRecordingsBanner(transport::PinnedConnection connection, recording::KeptRecordings store,
        std::function<void()> uploaded, QWidget* parent = nullptr);

    // Reads the folder again (after a recording ended, at sign-in).
    void refresh();
    QCoro::Task<> uploadAll();

    int pendingCount() const { return int(m_pending.size()); }
    QLabel* label() const { return m_label; }
    controls::AppButton* uploadButton() const { return m_upload; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();

    transport::PinnedConnection m_connection;
    recording::KeptRecordings m_store;
    std::function<void()> m_uploaded;
    QList<recording::KeptRecording> m_pending;
    QLabel* m_label = nullptr;
    controls::AppButton* m_upload = nullptr;
    bool m_uploading = false;
};

} // namespace mebrix::screens
