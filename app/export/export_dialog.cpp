/*
 * Lets the user pick a format and the parts to export, and hands the result to a coroutine caller.
 * The widgets hold the state: choice() reads it from them, and refresh() derives the texts, the
 * icon and the save button's action from it after each change. showExportDialog() opens the sheet,
 * copies the choice when it is accepted and returns it, or nothing.
 */
#include "export/export_dialog.h"

#include "controls/app_button.h"
#include "controls/dialog_parts.h"
#include "controls/segmented_toggle_bar.h"
#include "controls/sheet_card.h"
#include "export/export_icon.h"
#include "l10n/l.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace mebrix::exports {

using controls::AppButton;
using controls::AppButtonVariant;
using l10n::L;

namespace {

// Serve both as the toggle's option values and as what choice() compares against, so the two uses
// must stay the same.
const QString kPdfValue = u"pdf"_s;
const QString kMarkdownValue = u"markdown"_s;

} // namespace

ExportDialog::ExportDialog(QWidget* anchor)
    : ModalSheet(anchor, kWidth)
    , m_body(controls::dialog_parts::body(QString(), card()))
    , m_format(new controls::SegmentedToggle(
          {
              { .value = kPdfValue, .label = u"PDF"_s, .icon = exportIcon(ExportFormat::pdf) },
              { .value = kMarkdownValue, .label = u"Markdown"_s, .icon = exportIcon(ExportFormat::markdown) },
          },
          kPdfValue, card()))
    , m_summary(new QCheckBox(
          L::pick(u"Zusammenfassung, Beschlüsse und Aufgaben"_s, u"Summary, decisions and tasks"_s), card()))
    , m_transcript(
          new QCheckBox(L::pick(u"Transkript mit Zeitmarken"_s, u"Transcript with timestamps"_s), card()))
    , m_cancel(new AppButton(L::pick(u"Abbrechen"_s, u"Cancel"_s), AppButtonVariant::text, card()))
    , m_save(new AppButton(QString(), AppButtonVariant::primary, card()))
{
    const QString title = L::pick(u"Exportieren"_s, u"Export"_s);
    setTitle(title);
    m_format->setAccessibleName(L::pick(u"Format"_s, u"Format"_s));
    // Both boxes are ticked before the signals are connected, so refresh() does not run on a
    // half-built dialog.
    m_summary->setChecked(true);
    m_transcript->setChecked(true);
    m_cancel->setAction([this] { finish(controls::SheetOutcome::cancelled); });

    auto* layout = controls::dialog_parts::column(card());
    layout->addWidget(controls::dialog_parts::title(title, card()));
    layout->addWidget(m_body);
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(m_format);
    formatRow->addStretch(1);
    layout->addLayout(formatRow);
    auto* boxes = new QVBoxLayout;
    boxes->setSpacing(8);
    boxes->addWidget(m_summary);
    boxes->addWidget(m_transcript);
    layout->addLayout(boxes);
    auto* buttons = controls::dialog_parts::buttonRow();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    connect(m_summary, &QCheckBox::toggled, this, &ExportDialog::refresh);
    connect(m_transcript, &QCheckBox::toggled, this, &ExportDialog::refresh);
    connect(m_format, &controls::SegmentedToggle::valueChanged, this, &ExportDialog::refresh);
    // Nothing has signalled yet, and the body text and save label were created empty; this first
    // call fills them and gives the save button its action.
    refresh();
    setInitialFocus(m_save);
}

ExportChoice ExportDialog::choice() const
{
    // Any toggle value other than markdown counts as PDF. With only the transcript ticked and PDF
    // selected this gives summary false, transcript true, format pdf.
    return {
        .summary = m_summary->isChecked(),
        .transcript = m_transcript->isChecked(),
        .format = m_format->value() == kMarkdownValue ? ExportFormat::markdown : ExportFormat::pdf,
    };
}

void ExportDialog::refresh()
{
    const ExportChoice chosen = choice();
    const bool pdf = chosen.format == ExportFormat::pdf;
    m_body->setText(pdf ? L::pick(u"Als PDF speichern, für Druck und Weitergabe."_s,
                        u"Save as PDF, for printing and sharing."_s)
                        : L::pick(u"Als Markdown speichern, für Wikis und Tickets."_s,
                            u"Save as Markdown, for wikis and tickets."_s));
    m_save->setLabel(pdf ? L::pick(u"PDF speichern"_s, u"Save PDF"_s)
                         : L::pick(u"Markdown speichern"_s, u"Save Markdown"_s));
    m_save->setLeadingIcon(exportIcon(chosen.format));
    // With both boxes clear the save button gets an empty action in place of the accepting one;
    // ticking either box restores it through the toggled signal.
    if (chosen.isEmpty())
        m_save->setAction({});
    else
        m_save->setAction([this] { finish(controls::SheetOutcome::accepted); });
}

QCoro::Task<std::optional<ExportChoice>> showExportDialog(QWidget* parent)
{
    // Becomes null when the dialog is deleted, for instance along with its parent, which the
    // handler below checks before reading.
    QPointer<ExportDialog> dialog = new ExportDialog(parent);
    // Read the choice the moment the dialog closes: it deletes itself later.
    auto chosen = std::make_shared<std::optional<ExportChoice>>();
    // The handler and the coroutine share the result, so it outlasts the dialog. Connect before
    // runSheet(), or the finished signal could be missed.
    QObject::connect(
        dialog, &controls::ModalSheet::finished, dialog, [dialog, chosen](controls::SheetOutcome outcome) {
            if (outcome == controls::SheetOutcome::accepted && dialog)
                *chosen = dialog->choice();
        });
    // From here on only the copied choice is read, as the dialog may already be gone.
    co_await controls::runSheet(dialog);
    // The result is still unset after a cancel. An accepted choice without parts is treated the
    // same, so callers never receive an empty one.
    if (!*chosen || (*chosen)->isEmpty())
        co_return std::nullopt;
    co_return *chosen;
}

} // namespace mebrix::exports
