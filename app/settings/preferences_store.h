#pragma once

#include "settings/key_value_store.h"

#include <memory>

class QSettings;

namespace mebrix::settings {

// The user's persistent preferences: the platform's per-user settings (an INI file under
// ~/.config on Linux, the registry under HKCU on Windows), or an INI file at a given path.
// Every write is flushed to disk at once; a failed flush throws SettingsStoreException.
class PreferencesStore final : public KeyValueStore {
public:
    // Opens the store and checks that it can be read and written. `filePath` empty: the
    // platform's own location. Throws SettingsStoreException when the store is unusable (an
    // unreadable or malformed file, a path that is a folder, a folder that cannot be written).
    static std::shared_ptr<PreferencesStore> open(const QString& filePath = {});

    ~PreferencesStore() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Where the values live (a file path, or the registry path on Windows).
    QString location() const;

private:
    explicit PreferencesStore(std::unique_ptr<QSettings> settings);
    void flush(const QString& key);

    std::unique_ptr<QSettings> m_settings;
};

} // namespace mebrix::settings
