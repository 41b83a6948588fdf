/*
 * Asks for language, model and extra instructions before a summary run and hands the choice back
 * to a coroutine. The constructor fills the boxes from the model catalog, and options() reads them
 * back, leaving out whatever stayed on automatic or could not be chosen. Confirming emits
 * accepted() with those options and only then finishes the sheet. showSummaryOptionsDialog()
 * relies on that order: it stores the emitted options and returns them once the sheet has ended as
 * accepted.
 */
#include "screens/meeting_detail/summary_options_dialog.h"

#include "controls/app_button.h"
#include "controls/dialog_parts.h"
#include "controls/sheet_card.h"
#include "l10n/l.h"
#include "screens/meeting_detail/detail_icons.h"
#include "summary/model_naming.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

namespace {

// Makes the caption of a field. The caller sets the buddy, which ties the caption to its input.
QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(MebrixTypography::font(TextStyle::LabelLarge));
    return label;
}

// Makes a muted, wrapping explanation to go below a field.
QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(MebrixTypography::font(TextStyle::BodySmall));
    label->setProperty("muted", true);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// Builds the controls in reading order and selects the catalog's default model. The catalog is
// used only during construction; the boxes keep what options() needs later.
SummaryOptionsDialog::SummaryOptionsDialog(QWidget* anchor, const summary::ModelCatalog& catalog)
    : ModalSheet(anchor, 520)
    , m_language(new QComboBox(card()))
    , m_model(new QComboBox(card()))
    , m_modelNote(nullptr)
    , m_instructions(new QPlainTextEdit(card()))
    , m_cancel(new controls::AppButton(
          L::pick(u"Abbrechen"_s, u"Cancel"_s), controls::AppButtonVariant::text, card()))
    , m_summarise(new controls::AppButton(
          L::pick(u"Zusammenfassen"_s, u"Summarise"_s), controls::AppButtonVariant::primary, card()))
{
    const QString title = L::pick(u"Optionen für die Zusammenfassung"_s, u"Summary options"_s);
    // The same title goes to the sheet itself and, below, to the visible heading.
    setTitle(title);
    auto* layout = controls::dialog_parts::column(card());
    layout->addWidget(controls::dialog_parts::title(title, card()));

    auto* languageLabel = fieldLabel(L::pick(u"Sprache"_s, u"Language"_s), card());
    languageLabel->setBuddy(m_language);
    // This entry carries no data, so options() finds an invalid QVariant and leaves the language
    // unset. The other two entries carry "de" and "en".
    m_language->addItem(
        L::pick(u"Automatisch (wie das Transkript)"_s, u"Automatic (same as the transcript)"_s));
    m_language->addItem(L::pick(u"Deutsch"_s, u"German"_s), u"de"_s);
    m_language->addItem(L::pick(u"Englisch"_s, u"English"_s), u"en"_s);
    layout->addWidget(languageLabel);
    layout->addWidget(m_language);
    layout->addWidget(note(L::pick(u"Automatisch nimmt die Sprache, in der tatsächlich gesprochen wurde."_s,
                               u"Automatic uses the language that was actually spoken."_s),
        card()));

    auto* modelLabel
        = fieldLabel(L::pick(u"Modell für Zusammenfassungen"_s, u"Model for summaries"_s), card());
    modelLabel->setBuddy(m_model);
    const auto items = summary::summaryModelItems(catalog, L::active());
    // An item without a value also gets an invalid QVariant, which options() takes as no
    // particular model.
    for (const auto& item : items)
        m_model->addItem(item.label, item.value ? QVariant(*item.value) : QVariant());
    // The default is brought into the form used by the items before comparing. If no item equals
    // it, the box stays on its first entry.
    const auto preselected = summary::summaryModelValueIn(catalog, catalog.defaultModel);
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).value == preselected)
            m_model->setCurrentIndex(i);
    // Disabling the box does more than block input: options() skips the model while the box is
    // disabled, so the preselected entry is not sent as a choice.
    m_model->setEnabled(catalog.hasChoice());
    layout->addSpacing(4);
    layout->addWidget(modelLabel);
    layout->addWidget(m_model);
    // The note exists only in this case; otherwise m_modelNote stays null.
    if (!catalog.hasChoice()) {
        m_modelNote
            = note(L::pick(u"Modellliste nicht abrufbar, es wird das Standardmodell des Geräts verwendet."_s,
                       u"The model list is not available, the device default will be used."_s),
                card());
        layout->addWidget(m_modelNote);
    }

    auto* instructionsLabel = fieldLabel(
        L::pick(u"Zusätzliche Anweisungen (optional)"_s, u"Additional instructions (optional)"_s), card());
    instructionsLabel->setBuddy(m_instructions);
    m_instructions->setPlaceholderText(L::pick(u"Fasse besonders die offenen Punkte ausführlich zusammen"_s,
        u"Cover the open questions in particular detail"_s));
    m_instructions->setAccessibleName(instructionsLabel->text());
    // Tab moves on to the next control instead of typing a tab character, so the buttons can be
    // reached by keyboard.
    m_instructions->setTabChangesFocus(true);
    // The field is between three and six text lines high, plus 16 pixels. With a line spacing of
    // 18 that is 70 to 124 pixels.
    const int line = m_instructions->fontMetrics().lineSpacing();
    m_instructions->setMinimumHeight(3 * line + 16);
    m_instructions->setMaximumHeight(6 * line + 16);
    layout->addSpacing(4);
    layout->addWidget(instructionsLabel);
    layout->addWidget(m_instructions);
    layout->addWidget(note(
        L::pick(u"Ergänzt den Stil des Geräts, ersetzt ihn nicht. Leer lassen genügt meistens."_s,
            u"Adds to the device's style, it does not replace it. Leaving it empty is usually enough."_s),
        card()));

    m_summarise->setLeadingIcon(detailIcon(DetailIcon::sparkle, theme::colors().onAccent));
    m_cancel->setAction([this] { finish(controls::SheetOutcome::cancelled); });
    // Confirms at most once: a finished sheet ignores further clicks. accepted() has to go out
    // before finish(), since the waiting coroutine reads the stored options as soon as the sheet
    // reports its outcome.
    m_summarise->setAction([this] {
        if (isFinished())
            return;
        Q_EMIT accepted(options());
        finish(controls::SheetOutcome::accepted);
    });
    auto* buttons = controls::dialog_parts::buttonRow();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_summarise);
    layout->addLayout(buttons);
    // Keyboard input starts at the first field, not at a button.
    setInitialFocus(m_language);
}

// Reads the controls at the moment of the call, so it can also be called before the dialog is
// confirmed.
summary::SummaryOptions SummaryOptionsDialog::options() const
{
    summary::SummaryOptions options;
    if (const QVariant code = m_language->currentData(); code.isValid())
        options.language = code.toString();
    // Both conditions matter: the entry must carry a model, and the box must have offered a real
    // choice.
    if (const QVariant model = m_model->currentData(); model.isValid() && m_model->isEnabled())
        options.model = model.toString();
    // Input made only of spaces or line breaks ends up as an empty string.
    options.instructions = m_instructions->toPlainText().trimmed();
    return options;
}

// The catalog is taken by value because a coroutine outlives the caller's full expression; a
// reference could dangle after the first suspension.
QCoro::Task<std::optional<summary::SummaryOptions>> showSummaryOptionsDialog(
    QWidget* parent, summary::ModelCatalog catalog)
{
    auto* dialog = new SummaryOptionsDialog(parent, catalog);
    // The slot and this coroutine share the result, so it stays valid whichever of them ends
    // first.
    auto chosen = std::make_shared<std::optional<summary::SummaryOptions>>();
    QObject::connect(dialog, &SummaryOptionsDialog::accepted, dialog,
        [chosen](const summary::SummaryOptions& options) { *chosen = options; });
    const controls::SheetOutcome outcome = co_await controls::runSheet(dialog);
    // The outcome decides, not the stored value: any ending other than accepted gives none.
    co_return outcome == controls::SheetOutcome::accepted ? *chosen : std::nullopt;
}

} // namespace mebrix::screens
