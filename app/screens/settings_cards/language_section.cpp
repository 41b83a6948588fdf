/*
 * Fills a tile row with the languages the settings offer and stores the one the user picks. A
 * chosen tile only writes the setting; tiles, heading and note follow when a signal of the
 * settings or of the active language runs rebuild. Since rebuild sets everything from the current
 * state, it can run any number of times.
 */
#include "screens/settings_cards/language_section.h"

#include "l10n/active_language.h"
#include "l10n/l.h"
#include "screens/settings_cards/choice_tiles.h"
#include "settings/settings_service.h"

#include <QLabel>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using settings::AppLanguage;
using namespace Qt::StringLiterals;

namespace {

QString appLanguageLabel(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system:
        return L::pick(u"Wie System"_s, u"Same as system"_s);
    case AppLanguage::german:
        return L::pick(u"Deutsch"_s, u"German"_s);
    case AppLanguage::english:
        return L::pick(u"Englisch"_s, u"English"_s);
    }
    // The switch has no default, so a compiler can warn about a language without a label; a value
    // outside the enum gets an empty one.
    return {};
}

} // namespace

LanguageSection::LanguageSection(settings::SettingsService& settings, QWidget* parent)
    : SettingsCardFrame(false, parent)
    , m_settings(settings)
    , m_tiles(new ChoiceTileRow(this))
    , m_note(settingsCardText(theme::TextStyle::BodySmall, this, true))
{
    setObjectName(u"languageSection"_s);
    body()->addWidget(m_tiles);
    body()->addWidget(m_note);
    connect(m_tiles, &ChoiceTileRow::chosen, this,
        [this](const QString& value) { m_settings.setAppLanguage(settings::fromCode<AppLanguage>(value)); });
    connect(&m_settings, &settings::SettingsService::appLanguageChanged, this, &LanguageSection::rebuild);
    connect(&m_settings, &settings::SettingsService::catalogChanged, this, &LanguageSection::rebuild);
    connect(
        &l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, &LanguageSection::rebuild);
    // The signals report later changes only, so the first fill happens here.
    rebuild();
}

void LanguageSection::rebuild()
{
    setHeading(L::pick(u"Sprache"_s, u"Language"_s));
    QList<ChoiceTileRow::Choice> choices;
    for (const AppLanguage language : m_settings.appLanguageChoices())
        choices.append({ settings::code(language), appLanguageLabel(language), {} });
    // Set before the choices, so that setChoices already checks the matching tile while it fills
    // the row.
    m_tiles->setCurrent(settings::code(m_settings.appLanguage()));
    m_tiles->setChoices(choices);
    m_tiles->setAccessibleName(heading()->text());
    m_note->setText(
        L::pick(u"Gilt nur für die Oberfläche. Die Transkriptsprache stellen Sie unter Aufnahme ein."_s,
            u"Applies to the interface only. The transcript language is set under Recording."_s));
}

} // namespace mebrix::screens
