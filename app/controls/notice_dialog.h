#pragma once

#include "controls/modal_sheet.h"

#include <QIcon>

namespace mebrix::controls {

class AppButton;

struct NoticeDialogOptions {
    QString title;
    QString text;
    QString buttonLabel;
    QIcon icon;
};

// A message with one primary button; only that button closes it.
class NoticeDialog final : public ModalSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoticeDialog)
public:
    NoticeDialog(QWidget* anchor, const NoticeDialogOptions& options);

    AppButton* button() const { return m_button; }

private:
    AppButton* m_button;
};

// Resumes when the user has pressed the button.
QCoro::Task<> showNoticeDialog(QWidget* parent, NoticeDialogOptions options);

} // namespace mebrix::controls
