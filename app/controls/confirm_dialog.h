#pragma once

#include "controls/modal_sheet.h"

#include <QIcon>
#include <optional>

namespace mebrix::controls {

class AppButton;

struct ConfirmDialogOptions {
    QString title;
    QString body;
    QString confirmLabel;
    QIcon icon;
    // "Abbrechen" / "Cancel" when none.
    std::optional<QString> cancelLabel;
    // A danger-style confirm button, and the sheet can only be left through its buttons.
    bool destructive = false;
};

// Title, body, a text-style cancel button and a confirm button with the icon.
class ConfirmDialog final : public ModalSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConfirmDialog)
public:
    ConfirmDialog(QWidget* anchor, const ConfirmDialogOptions& options);

    AppButton* confirmButton() const { return m_confirm; }
    AppButton* cancelButton() const { return m_cancel; }

private:
    AppButton* m_cancel;
    AppButton* m_confirm;
};

// True for confirm, false for cancel, none when dismissed beside the card or with Escape (only
// possible when not destructive; callers treat it like cancel).
QCoro::Task<std::optional<bool>> showConfirmDialog(QWidget* parent, ConfirmDialogOptions options);

} // namespace mebrix::controls
