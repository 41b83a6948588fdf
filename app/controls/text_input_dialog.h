#pragma once

#include "controls/modal_sheet.h"

#include <optional>

namespace mebrix::controls {

class AppButton;
class AppTextField;

struct TextInputDialogOptions {
    QString title;
    QString fieldLabel;
    QString hint;
    // What the field holds when it opens (a rename starts from the current name).
    QString initialText;
};

// One labelled single-line field with the focus, "Abbrechen" / "Cancel" and "Speichern" / "Save".
class TextInputDialog final : public ModalSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextInputDialog)
public:
    TextInputDialog(QWidget* anchor, const TextInputDialogOptions& options);

    AppTextField* field() const { return m_field; }
    AppButton* saveButton() const { return m_save; }
    AppButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void saved(const QString& text);

private:
    void save();

    AppTextField* m_field;
    AppButton* m_cancel;
    AppButton* m_save;
};

// The field's text as typed (callers trim and ignore blank texts) for Save or Enter; none for
// Cancel or when dismissed.
QCoro::Task<std::optional<QString>> showTextInputDialog(QWidget* parent, TextInputDialogOptions options);

} // namespace mebrix::controls
