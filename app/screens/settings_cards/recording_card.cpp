/*
 * Lets the user pick the transcript language and hosts the picker for the summary model. The
 * settings service holds the truth: choose() writes the selection to it, and its change signals
 * lead back to rebuild(), which fills the combo box from the service. The model picker gets the
 * connection and the same service and works on its own.
 */
#include "screens/settings_cards/recording_card.h"

#include "l10n/active_language.h"
#include "l10n/l.h"
#include "settings/settings_service.h"
#include "widgets/summary_model_picker.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using settings::TranscriptLanguage;
using namespace Qt::StringLiterals;

namespace {

QString transcriptLanguageName(TranscriptLanguage language)
{
    switch (language) {
    case TranscriptLanguage::automatic:
        return L::pick(u"Automatisch"_s, u"Automatic"_s);
    case TranscriptLanguage::german:
        return L::pick(u"Deutsch"_s, u"German"_s);
    case TranscriptLanguage::english:
        return L::pick(u"Englisch"_s, u"English"_s);
    }
    // Reached only by a value outside the three enumerators. The switch has no default, so a
    // compiler can warn when a new language is not handled.
    return {};
}

} // namespace

// The service is held by reference and has to outlive the card.
RecordingCard::RecordingCard(
    settings::SettingsService& settings, transport::PinnedConnection connection, QWidget* parent)
    : SettingsCardFrame(true, parent)
    , m_settings(settings)
    , m_languageLabel(settingsCardText(theme::TextStyle::LabelLarge, this))
    , m_language(new QComboBox(this))
    , m_hint(settingsCardText(theme::TextStyle::BodySmall, this, true))
    , m_models(new widgets::SummaryModelPicker(std::move(connection), settings, this))
{
    setObjectName(u"recordingCard"_s);
    m_language->setObjectName(u"transcriptLanguage"_s);
    // A combo box is named for assistive technology only through its buddy.
    m_languageLabel->setBuddy(m_language);
    auto* language = new QVBoxLayout;
    language->setSpacing(4);
    language->addWidget(m_languageLabel);
    language->addWidget(m_language);
    language->addWidget(m_hint);
    body()->addLayout(language);
    body()->addSpacing(6);
    // The model's label and note in the card's own text styles, like the language above.
    m_models->label()->setFont(theme::MebrixTypography::font(theme::TextStyle::LabelLarge));
    m_models->note()->setFont(theme::MebrixTypography::font(theme::TextStyle::BodySmall));
    body()->addWidget(m_models);
    // activated is emitted for a user's choice and not for setCurrentIndex(), so filling the list
    // does not count as choosing.
    connect(m_language, &QComboBox::activated, this, &RecordingCard::choose);
    connect(
        &m_settings, &settings::SettingsService::transcriptLanguageChanged, this, &RecordingCard::rebuild);
    // A new catalog can change which languages are offered, so the list has to be filled again and
    // not just reselected.
    connect(&m_settings, &settings::SettingsService::catalogChanged, this, &RecordingCard::rebuild);
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, &RecordingCard::rebuild);
    rebuild();
}

// The entry names are translated, so a language switch needs the same full refill as a change of
// the settings.
void RecordingCard::rebuild()
{
    setHeading(L::pick(u"Aufnahme"_s, u"Recording"_s));
    m_languageLabel->setText(L::pick(u"Transkriptsprache"_s, u"Transcript language"_s));
    m_hint->setText(
        L::pick(u"Eine feste Sprache liefert deutlich bessere Transkripte als die automatische Erkennung."_s,
            u"Setting a fixed language produces noticeably better transcripts than automatic detection."_s));
    // While this is set choose() ignores calls, so the half-filled list cannot write a setting.
    m_rebuilding = true;
    m_language->clear();
    for (const TranscriptLanguage language : m_settings.transcriptLanguageChoices()) {
        m_language->addItem(transcriptLanguageName(language), settings::code(language));
        // The entry just added is the last one, so when the third language matches, count() is 3
        // and index 2 is selected.
        if (language == m_settings.transcriptLanguage())
            m_language->setCurrentIndex(m_language->count() - 1);
    }
    m_rebuilding = false;
}

void RecordingCard::choose(int index)
{
    // An index of -1 means that no entry is selected and has nothing to store.
    if (m_rebuilding || index < 0)
        return;
    // The item data holds the language's code, so the choice depends neither on the translated
    // name nor on its position in the list.
    m_settings.setTranscriptLanguage(
        settings::fromCode<TranscriptLanguage>(m_language->itemData(index).toString()));
}

} // namespace mebrix::screens
