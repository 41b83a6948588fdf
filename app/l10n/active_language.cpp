/*
 * Holds the process-wide interface language and applies it to Qt. Its inputs are the language
 * setting and the system locale; setSetting, setSystemLocale and follow store theirs and go
 * through update, which resolves both to german or english, applies the result and emits changed.
 */
#include "l10n/active_language.h"

#include "l10n/l.h"
#include "l10n/l_de.h"
#include "l10n/l_en.h"
#include "settings/settings_service.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace mebrix::l10n {

using namespace Qt::StringLiterals;
using settings::AppLanguage;

AppLanguage resolveLanguage(AppLanguage setting, const QLocale& systemLocale)
{
    if (setting != AppLanguage::system)
        return setting;
    return systemLocale.language() == QLocale::English ? AppLanguage::english : AppLanguage::german;
}

Q_GLOBAL_STATIC(ActiveLanguage, activeLanguage)

ActiveLanguage::ActiveLanguage()
{
    // Resolves only; the default locale and Qt's translator stay untouched until an update gets
    // through.
    m_language = resolveLanguage(m_setting, m_systemLocale);
}

ActiveLanguage::~ActiveLanguage()
{
    // The global instance can outlive the application object, and without one there is nothing to
    // remove the translator from.
    if (m_qtTranslatorInstalled && QCoreApplication::instance())
        QCoreApplication::removeTranslator(&m_qtTranslator);
}

ActiveLanguage& ActiveLanguage::instance()
{
    return *activeLanguage();
}

const L& ActiveLanguage::texts() const
{
    if (m_language == AppLanguage::english)
        return LEn::instance();
    return LDe::instance();
}

QLocale ActiveLanguage::locale() const
{
    return texts().locale();
}

void ActiveLanguage::setSetting(AppLanguage setting)
{
    m_setting = setting;
    update(false);
}

void ActiveLanguage::follow(settings::SettingsService* service)
{
    // Dropping the old connection first keeps one service in charge, also when the same one is
    // passed again.
    QObject::disconnect(m_followConnection);
    m_followed = service;
    if (!service)
        return;
    m_followConnection
        = connect(service, &settings::SettingsService::appLanguageChanged, this, &ActiveLanguage::setSetting);
    m_setting = service->appLanguage();
    // Forced, because the language may equal the one the constructor resolved, which has not been
    // applied to Qt yet.
    update(true);
}

void ActiveLanguage::setSystemLocale(const QLocale& locale)
{
    m_systemLocale = locale;
    update(false);
}

void ActiveLanguage::update(bool force)
{
    const AppLanguage language = resolveLanguage(m_setting, m_systemLocale);
    // Moving from system to german on a French system, for example, changes the setting but emits
    // nothing.
    if (language == m_language && !force)
        return;
    // Set first, because applyToApplication reads it through locale() and texts().
    m_language = language;
    applyToApplication();
    Q_EMIT changed(m_language);
}

void ActiveLanguage::applyToApplication()
{
    QLocale::setDefault(locale());
    if (!QCoreApplication::instance())
        return;
    if (m_qtTranslatorInstalled) {
        QCoreApplication::removeTranslator(&m_qtTranslator);
        m_qtTranslatorInstalled = false;
    }
    // English is Qt's own language; German texts of built-in controls come from qtbase_de.
    if (m_language == AppLanguage::german
        && m_qtTranslator.load(u"qtbase_de"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        m_qtTranslatorInstalled = QCoreApplication::installTranslator(&m_qtTranslator);
    }
}

} // namespace mebrix::l10n
