/*
 * Stores text settings through QSettings and reports its errors as exceptions. open() creates the
 * store after checking that it can be read and written. write() and remove() change the values
 * held by QSettings and then call flush(), which brings them to disk. The coroutines do not
 * suspend, so the work is done when the call returns, and a failure reaches the caller that awaits
 * the task.
 */
#include "settings/preferences_store.h"

#include "settings/settings_store_exception.h"

#include <QSettings>
#include <QStringList>

namespace mebrix::settings {

using namespace Qt::StringLiterals;

namespace {

QString statusText(QSettings::Status status)
{
    switch (status) {
    case QSettings::NoError:
        break;
    case QSettings::AccessError:
        return u"kein Zugriff"_s;
    case QSettings::FormatError:
        return u"Dateiformat beschädigt"_s;
    }
    return u"in Ordnung"_s;
}

} // namespace

std::shared_ptr<PreferencesStore> PreferencesStore::open(const QString& filePath)
{
    auto settings = filePath.isEmpty()
        ? std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, u"Mebrix"_s, u"Mebrix"_s)
        : std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    // QSettings does not throw from its constructor; a damaged or inaccessible file shows up in
    // status(), so this has to be asked before the store is handed out.
    if (settings->status() != QSettings::NoError) {
        throw SettingsStoreException(
            u"Die Einstellungen lassen sich nicht lesen (%1)."_s.arg(statusText(settings->status())),
            settings->fileName());
    }
    // isWritable() probes the real location (creates missing folders, tries a temporary file).
    if (!settings->isWritable()) {
        throw SettingsStoreException(
            u"Die Einstellungen lassen sich nicht speichern."_s, settings->fileName());
    }
    // The constructor is private, which std::make_shared could not call.
    return std::shared_ptr<PreferencesStore>(new PreferencesStore(std::move(settings)));
}

PreferencesStore::PreferencesStore(std::unique_ptr<QSettings> settings)
    : m_settings(std::move(settings))
{
}

// Defined here because the header merely declares QSettings, and deleting it through the
// unique_ptr needs the full type.
PreferencesStore::~PreferencesStore() = default;

QString PreferencesStore::location() const
{
    return m_settings->fileName();
}

QCoro::Task<std::optional<QString>> PreferencesStore::read(QString key)
{
    const QVariant value = m_settings->value(key);
    if (!value.isValid())
        co_return std::nullopt;
    // A hand-edited INI line with an unquoted comma comes back as a list.
    if (value.typeId() == QMetaType::QStringList)
        co_return value.toStringList().join(u',');
    // Other convertible types, such as an integer, are returned as their text; a value with no
    // text form is an error and not treated as absent.
    if (!value.canConvert<QString>())
        throw SettingsStoreException(u"Die Einstellung „%1“ ist kein Text."_s.arg(key));
    co_return value.toString();
}

QCoro::Task<> PreferencesStore::write(QString key, QString value)
{
    m_settings->setValue(key, value);
    flush(key);
    co_return;
}

QCoro::Task<> PreferencesStore::remove(QString key)
{
    // QSettings also removes the keys below this one: removing "a" takes "a/b" with it.
    m_settings->remove(key);
    flush(key);
    co_return;
}

void PreferencesStore::flush(const QString& key)
{
    // setValue() and remove() may leave the change in memory for a while, so sync() is forced here
    // and the status read straight after it.
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError) {
        throw SettingsStoreException(u"Die Einstellung „%1“ ließ sich nicht speichern (%2)."_s.arg(
                                         key, statusText(m_settings->status())),
            m_settings->fileName());
    }
}

} // namespace mebrix::settings
