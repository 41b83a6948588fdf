#pragma once

#include "settings/setting_enums.h"

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QTranslator>

namespace mebrix::settings {
class SettingsService;
}

namespace mebrix::l10n {

class L;

// The language a setting stands for: german and english as they are; system gives english when
// the operating system's language is English and german for every other language.
settings::AppLanguage resolveLanguage(settings::AppLanguage setting, const QLocale& systemLocale);

// The language the interface speaks now (process-wide). The root makes it follow the settings:
//
//   ActiveLanguage::instance().follow(&settings);
//   connect(&ActiveLanguage::instance(), &ActiveLanguage::changed, this, &Root::rebuild);
//
// On every change it also sets the default QLocale and Qt's own texts of built-in controls
// (qtbase translations) to the language, then emits changed(). Tests inject the operating
// system's locale with setSystemLocale().
class ActiveLanguage final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActiveLanguage)
    Q_PROPERTY(mebrix::settings::AppLanguage language READ language NOTIFY changed)

public:
    ActiveLanguage();
    ~ActiveLanguage() override;

    static ActiveLanguage& instance();

    // The setting in force (german, english or system).
    settings::AppLanguage setting() const { return m_setting; }
    // What it resolves to: german or english.
    settings::AppLanguage language() const { return m_language; }
    const L& texts() const;
    QLocale locale() const;

    void setSetting(settings::AppLanguage setting);
    // Tracks the service's app language from now on (null: stop tracking, keep the language).
    void follow(settings::SettingsService* service);

    QLocale systemLocale() const { return m_systemLocale; }
    void setSystemLocale(const QLocale& locale);

Q_SIGNALS:
    void changed(mebrix::settings::AppLanguage language);

private:
    void update(bool force);
    void applyToApplication();

    settings::AppLanguage m_setting = settings::AppLanguage::system;
    settings::AppLanguage m_language = settings::AppLanguage::german;
    QLocale m_systemLocale = QLocale::system();
    QPointer<settings::SettingsService> m_followed;
    QMetaObject::Connection m_followConnection;
    QTranslator m_qtTranslator;
    bool m_qtTranslatorInstalled = false;
};

} // namespace mebrix::l10n
