#pragma once

#include "controls/modal_sheet.h"

#include <QPointer>

class QLabel;
class QProgressBar;

namespace mebrix::controls {
class AppButton;
}

namespace mebrix::upload {

class UploadProgressValue;

// The upload's progress: "Creating the meeting" with a busy bar until the first progress report,
// then the file name, a bar at the fraction sent and "sent / total". A click beside it does not
// close it; Cancel asks the flow to stop (cancelRequested) and waits for it to close the dialog.
class UploadProgressDialog final : public controls::ModalSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadProgressDialog)

public:
    UploadProgressDialog(QWidget* anchor, QString fileName, UploadProgressValue* progress);

    QLabel* statusLabel() const { return m_status; }
    QProgressBar* bar() const { return m_bar; }
    QLabel* sizeLabel() const { return m_size; }
    controls::AppButton* cancelButton() const { return m_cancel; }
    bool cancelRequestedAlready() const { return m_cancelRequested; }

Q_SIGNALS:
    void cancelRequested();

private:
    void refresh();
    void requestCancel();

    QString m_fileName;
    QPointer<UploadProgressValue> m_progress;
    QLabel* m_status;
    QProgressBar* m_bar;
    QLabel* m_size;
    controls::AppButton* m_cancel;
    bool m_cancelRequested = false;
};

} // namespace mebrix::upload
