/*
 * Declares the dialog that collects the options for a summary run and the coroutine that shows it
 * and waits for the answer. The accessors give out the dialog's own controls, while options()
 * turns their current state into the value that accepted() carries.
 */
#pragma once

#include "controls/modal_sheet.h"
#include "summary/model_catalog.h"
#include "summary/summary_options.h"

#include <QCoro/QCoroTask>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace mebrix::controls {
class AppButton;
}

namespace mebrix::screens {

// Language, model and extra instructions for one summary run.
class SummaryOptionsDialog final : public controls::ModalSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SummaryOptionsDialog)
public:
    SummaryOptionsDialog(QWidget* anchor, const summary::ModelCatalog& catalog);

    QComboBox* languageBox() const { return m_language; }
    QComboBox* modelBox() const { return m_model; }
    // Null when the catalog offers a choice of models, so check it before use.
    QLabel* modelNote() const { return m_modelNote; }
    QPlainTextEdit* instructions() const { return m_instructions; }
    controls::AppButton* summariseButton() const { return m_summarise; }
    controls::AppButton* cancelButton() const { return m_cancel; }
    summary::SummaryOptions options() const;

Q_SIGNALS:
    // Emitted before the sheet finishes, and not at all when it is cancelled.
    void accepted(const mebrix::summary::SummaryOptions& options);

private:
    QComboBox* m_language;
    QComboBox* m_model;
    // Set only when the constructor adds the note about the missing model list.
    QLabel* m_modelNote;
    QPlainTextEdit* m_instructions;
    controls::AppButton* m_cancel;
    controls::AppButton* m_summarise;
};

// The user's choice; none for "Abbrechen" / "Cancel" or when dismissed.
QCoro::Task<std::optional<summary::SummaryOptions>> showSummaryOptionsDialog(
    QWidget* parent, summary::ModelCatalog catalog);

} // namespace mebrix::screens
