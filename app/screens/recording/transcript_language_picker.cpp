/*
 * Shows a labelled dropdown for the transcript language and keeps it in step with the settings
 * service. The constructor sets up the fixed parts, then rebuild() fills in texts, entries and
 * selection, and runs again when the interface language or the stored setting changes. A user's
 * choice goes the other way, into the service, whose change signal leads back to rebuild().
 * Without a service the dropdown still lists languages, but a choice is not stored.
 */
#include "screens/recording/transcript_language_picker.h"

#include "l10n/active_language.h"
#include "l10n/l.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"
#include "theme/mebrix_typography.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using settings::TranscriptLanguage;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

namespace {

// The switch has no default, so a compiler can warn when a new enumerator lacks a label. A value
// outside the cases gets an empty string.
QString languageLabel(TranscriptLanguage language)
{
    switch (language) {
    case TranscriptLanguage::automatic:
        return L::pick(u"Automatisch"_s, u"Automatic"_s);
    case TranscriptLanguage::german:
        return L::pick(u"Deutsch"_s, u"German"_s);
    case TranscriptLanguage::english:
        return L::pick(u"Englisch"_s, u"English"_s);
    }
    return {};
}

} // namespace

TranscriptLanguagePicker::TranscriptLanguagePicker(bool compact, bool enabled, bool hint, QWidget* parent)
    : QWidget(parent)
    , m_compact(compact)
    , m_enabled(enabled)
    , m_label(new QLabel(this))
    , m_combo(new QComboBox(this))
    , m_hint(new QLabel(this))
{
    setObjectName(u"transcriptLanguagePicker"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_label->setFont(MebrixTypography::font(TextStyle::LabelLarge));
    m_label->setBuddy(m_combo);
    layout->addWidget(m_label);
    m_combo->setObjectName(u"transcriptLanguageDropdown"_s);
    m_combo->setFont(MebrixTypography::font(compact ? TextStyle::BodySmall : TextStyle::BodyMedium));
    m_combo->setEnabled(enabled);
    m_combo->setMinimumHeight(40);
    layout->addWidget(m_combo);
    m_hint->setFont(MebrixTypography::font(TextStyle::BodySmall));
    m_hint->setProperty("muted", true);
    m_hint->setWordWrap(true);
    m_hint->setVisible(hint);
    layout->addWidget(m_hint);

    // QComboBox emits activated for choices made by the user, not for changes made from code, so
    // filling the list in rebuild() writes nothing back. The flag also drops a choice arriving
    // while the entries are being replaced.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        if (!m_enabled || m_rebuilding)
            return;
        if (auto* settings = settings::SettingsScope::maybeOf())
            settings->setTranscriptLanguage(m_combo->itemData(index).value<TranscriptLanguage>());
    });
    if (auto* settings = settings::SettingsScope::maybeOf())
        connect(settings, &settings::SettingsService::transcriptLanguageChanged, this,
            &TranscriptLanguagePicker::rebuild);
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &TranscriptLanguagePicker::rebuild);
    rebuild();
}

void TranscriptLanguagePicker::rebuild()
{
    m_rebuilding = true;
    m_label->setText(m_compact ? L::pick(u"Sprache"_s, u"Language"_s)
                               : L::pick(u"Transkriptsprache"_s, u"Transcript language"_s));
    // Screen readers get the long wording even in the compact form, where the visible label is
    // just "Language".
    m_combo->setAccessibleName(L::pick(u"Transkriptsprache"_s, u"Transcript language"_s));
    m_combo->clear();
    const auto* settings = settings::SettingsScope::maybeOf();
    const QList<TranscriptLanguage> choices = settings
        ? settings->transcriptLanguageChoices()
        : QList<TranscriptLanguage>(
            settings::allTranscriptLanguages.begin(), settings::allTranscriptLanguages.end());
    // The enum value travels as item data: the choice handler reads it back and findData() below
    // compares against it, so labels and order can change freely.
    for (const TranscriptLanguage language : choices)
        m_combo->addItem(languageLabel(language), QVariant::fromValue(language));
    // findData() gives -1 when the stored language is not among the choices, and max() turns that
    // into the first entry. With the choices automatic and german and english stored, index 0 is
    // shown; the setting itself stays as it is.
    if (settings)
        m_combo->setCurrentIndex(
            std::max(0, m_combo->findData(QVariant::fromValue(settings->transcriptLanguage()))));
    m_hint->setText(
        L::pick(u"Eine feste Sprache liefert deutlich bessere Transkripte als die automatische Erkennung."_s,
            u"Setting a fixed language produces noticeably better transcripts than automatic detection."_s));
    m_rebuilding = false;
}

} // namespace mebrix::screens
