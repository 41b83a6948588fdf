/*
 * Builds a modal sheet that asks for one line of text, and wraps it in a coroutine that yields the
 * text or nothing. The field's submit signal and the save button both run save(), which emits the
 * text and then finishes the sheet. The coroutine stores the emitted text and decides by the
 * sheet's outcome whether to hand it out.
 */
#include "controls/text_input_dialog.h"

#include "controls/app_button.h"
#include "controls/app_text_field.h"
#include "controls/dialog_parts.h"
#include "controls/sheet_card.h"
#include "l10n/l.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace mebrix::controls {

using l10n::L;

TextInputDialog::TextInputDialog(QWidget* anchor, const TextInputDialogOptions& options)
    : ModalSheet(anchor)
    , m_field(new AppTextField(card()))
    , m_cancel(new AppButton(
          L::pick(QStringLiteral("Abbrechen"), QStringLiteral("Cancel")), AppButtonVariant::text, card()))
    , m_save(new AppButton(
          L::pick(QStringLiteral("Speichern"), QStringLiteral("Save")), AppButtonVariant::primary, card()))
{
    setTitle(options.title);
    m_field->setLabel(options.fieldLabel);
    m_field->setHint(options.hint);
    m_field->setText(options.initialText);
    // With the initial text selected, the first keystroke replaces it.
    m_field->lineEdit()->selectAll();
    connect(m_field, &AppTextField::submitted, this, &TextInputDialog::save);
    m_cancel->setAction([this] { finish(SheetOutcome::cancelled); });
    m_save->setAction([this] { save(); });

    auto* layout = dialog_parts::column(card());
    layout->addWidget(dialog_parts::title(options.title, card()));
    layout->addWidget(m_field);
    auto* buttons = dialog_parts::buttonRow();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    setInitialFocus(m_field->lineEdit());
}

void TextInputDialog::save()
{
    // Two controls lead here, so a second trigger after the sheet has finished must not emit the
    // text again.
    if (isFinished())
        return;
    // Emitted before finish(), so that the text is already stored when the outcome reaches the
    // waiting coroutine.
    Q_EMIT saved(m_field->text());
    finish(SheetOutcome::accepted);
}

QCoro::Task<std::optional<QString>> showTextInputDialog(QWidget* parent, TextInputDialogOptions options)
{
    auto* dialog = new TextInputDialog(parent, options);
    // Held here, not in the dialog: the dialog is gone by the time this coroutine resumes.
    auto text = std::make_shared<std::optional<QString>>();
    QObject::connect(
        dialog, &TextInputDialog::saved, dialog, [text](const QString& typed) { *text = typed; });
    const SheetOutcome outcome = co_await runSheet(dialog);
    // An empty field that is saved yields an empty string, which differs from the nullopt of a
    // cancelled sheet.
    co_return outcome == SheetOutcome::accepted ? *text : std::nullopt;
}

} // namespace mebrix::controls
