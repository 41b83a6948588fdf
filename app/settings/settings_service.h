#pragma once

#include "settings/key_value_store.h"
#include "settings/personal_defaults.h"
#include "settings/preference_catalog.h"
#include "settings/setting_enums.h"

#include <QJsonObject>
#include <QLatin1String>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace mebrix::settings {

// Storage keys of the settings. Values are always texts.
namespace keys {
inline constexpr QLatin1String appLanguage { "mebrix.settings.appLanguage" };
inline constexpr QLatin1String transcriptLanguage { "mebrix.settings.transcriptLanguage" };
inline constexpr QLatin1String themeMode { "mebrix.settings.themeMode" };
inline constexpr QLatin1String summaryModel { "mebrix.settings.summaryModel" };
inline constexpr QLatin1String microphoneId { "mebrix.settings.microphoneId" };
inline constexpr QLatin1String systemAudio { "mebrix.settings.systemAudio" };
inline constexpr QLatin1String hybridProbe { "mebrix.settings.hybridProbe" };
inline constexpr QLatin1String meetingGrouping { "mebrix.settings.meetingGrouping" };
inline constexpr QLatin1String meetingSort { "mebrix.settings.meetingSort" };
inline constexpr QLatin1String sidebarWidth { "mebrix.settings.sidebarWidth" };
inline constexpr QLatin1String summarySplit { "mebrix.settings.summarySplit" };
inline constexpr QLatin1String avatarPromptSeen { "mebrix.settings.avatarPromptSeen" };
} // namespace keys

// Names of the personal settings in the account's preferences on the device.
namespace personal {
inline constexpr QLatin1String appLanguage { "app_language" };
inline constexpr QLatin1String transcriptLanguage { "transcript_language" };
inline constexpr QLatin1String theme { "theme" };
inline constexpr QLatin1String summaryModel { "summary_model" };
} // namespace personal

// Every user setting of the app as an observable value. Loaded once at start, kept for the run.
// Each setter changes the value (and notifies) at once and writes it back without waiting;
// writes reach the store in call order and a failed write is dropped (the value stays).
//
// The four personal settings (app language, transcript language, theme, summary model) belong
// to the signed-in account while one is bound: they are not stored locally then, and changes are
// pushed to the device in one batch 500 ms after the last change.
//
// Reach the app's one instance through SettingsScope::of().
class SettingsService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsService)
    Q_PROPERTY(mebrix::settings::AppLanguage appLanguage READ appLanguage WRITE setAppLanguage NOTIFY
            appLanguageChanged)
    Q_PROPERTY(mebrix::settings::TranscriptLanguage transcriptLanguage READ transcriptLanguage WRITE
            setTranscriptLanguage NOTIFY transcriptLanguageChanged)
    Q_PROPERTY(
        mebrix::settings::ThemeMode themeMode READ themeMode WRITE setThemeMode NOTIFY themeModeChanged)
    Q_PROPERTY(std::optional<QString> summaryModel READ summaryModel WRITE setSummaryModel NOTIFY
            summaryModelChanged)
    Q_PROPERTY(std::optional<QString> microphoneId READ microphoneId WRITE setMicrophoneId NOTIFY
            microphoneIdChanged)
    Q_PROPERTY(bool systemAudio READ systemAudio WRITE setSystemAudio NOTIFY systemAudioChanged)
    Q_PROPERTY(bool hybridProbe READ hybridProbe WRITE setHybridProbe NOTIFY hybridProbeChanged)
    Q_PROPERTY(mebrix::settings::MeetingGrouping meetingGrouping READ meetingGrouping WRITE setMeetingGrouping
            NOTIFY meetingGroupingChanged)
    Q_PROPERTY(mebrix::settings::MeetingSortOrder meetingSort READ meetingSort WRITE setMeetingSort NOTIFY
            meetingSortChanged)
    Q_PROPERTY(double sidebarWidth READ sidebarWidth WRITE setSidebarWidth NOTIFY sidebarWidthChanged)
    Q_PROPERTY(double summarySplit READ summarySplit WRITE setSummarySplit NOTIFY summarySplitChanged)

public:
    static constexpr double minSidebarWidth = 240;
    static constexpr double maxSidebarWidth = 480;
    static constexpr double defaultSidebarWidth = 280;
    static constexpr double minSummarySplit = 0.25;
    static constexpr double maxSummarySplit = 0.75;
    static constexpr double defaultSummarySplit = 0.35;
    static constexpr std::chrono::milliseconds pushDelay { 500 };

    // Sends a batch of changed personal settings to the device (name → code, model name or
    // null). Its failures are the caller's to swallow.
    using PushRoutine = std::function<void(const QJsonObject& preferences)>;

    // Reads every setting once. A failed read counts as absent; bad values give defaults.
    static QCoro::Task<std::unique_ptr<SettingsService>> load(std::shared_ptr<KeyValueStore> store);

    // Start-up: the user's persistent preferences (`settingsFile` empty: the platform's own
    // location); when they cannot be opened, empty in-memory settings that last for this run.
    static QCoro::Task<std::unique_ptr<SettingsService>> loadPersistentOrInMemory(QString settingsFile = {});

    ~SettingsService() override;

    AppLanguage appLanguage() const { return m_appLanguage; }
    TranscriptLanguage transcriptLanguage() const { return m_transcriptLanguage; }
    ThemeMode themeMode() const { return m_themeMode; }
    std::optional<QString> summaryModel() const { return m_summaryModel; }
    std::optional<QString> microphoneId() const { return m_microphoneId; }
    bool systemAudio() const { return m_systemAudio; }
    bool hybridProbe() const { return m_hybridProbe; }
    MeetingGrouping meetingGrouping() const { return m_meetingGrouping; }
    MeetingSortOrder meetingSort() const { return m_meetingSort; }
    double sidebarWidth() const { return m_sidebarWidth; }
    double summarySplit() const { return m_summarySplit; }

    void setAppLanguage(AppLanguage value);
    void setTranscriptLanguage(TranscriptLanguage value);
    void setThemeMode(ThemeMode mode);
    // None or an empty text: no model chosen (the device's default).
    void setSummaryModel(const std::optional<QString>& name);
    // None or an empty text: the system's default input device.
    void setMicrophoneId(const std::optional<QString>& id);
    // Also sets ProcessFlags::systemAudio.
    void setSystemAudio(bool on);
    // Also sets ProcessFlags::hybridProbe.
    void setHybridProbe(bool on);
    void setMeetingGrouping(MeetingGrouping value);
    void setMeetingSort(MeetingSortOrder value);
    // Clamped to 240..480 (not a number gives 280); stored as a whole number.
    void setSidebarWidth(double width);
    // Clamped to 0.25..0.75 (not a number gives 0.35); stored with two decimals.
    void setSummarySplit(double share);

    // Whether the avatar prompt was shown to `username` on this computer.
    bool hasSeenAvatarPrompt(const QString& username) const;
    // Remembers that `username` has seen the avatar prompt (an empty name is ignored).
    void markAvatarPromptSeen(const QString& username);
    QStringList avatarPromptSeen() const { return m_avatarPromptSeen; }

    // The values offered to the user: the full list, narrowed by the account's catalogue.
    QList<AppLanguage> appLanguageChoices() const;
    QList<TranscriptLanguage> transcriptLanguageChoices() const;
    QList<ThemeMode> themeModeChoices() const;

    // Hands the personal settings to the signed-in account. Without `preferences` the settings
    // stay local (only the catalogue is taken). With them: the account's values apply, the local
    // copies of the personal keys are deleted, and later changes go to `push` (if any).
    void bindAccount(std::optional<PreferenceCatalog> catalog, std::optional<QJsonObject> preferences,
        PushRoutine push = {});
    // Sign-out: back to unbound, personal settings to PersonalDefaults, nothing written locally.
    void forgetAccount();
    bool isAccountBound() const { return m_bound; }
    const std::optional<PreferenceCatalog>& catalog() const { return m_catalog; }
    PersonalDefaults personalDefaults() const;

    // The current values of the given personal names (unknown names are left out).
    QJsonObject personalPreferences(const QStringList& names) const;

Q_SIGNALS:
    void appLanguageChanged(mebrix::settings::AppLanguage value);
    void transcriptLanguageChanged(mebrix::settings::TranscriptLanguage value);
    void themeModeChanged(mebrix::settings::ThemeMode mode);
    void summaryModelChanged(const std::optional<QString>& name);
    void microphoneIdChanged(const std::optional<QString>& id);
    void systemAudioChanged(bool on);
    void hybridProbeChanged(bool on);
    void meetingGroupingChanged(mebrix::settings::MeetingGrouping value);
    void meetingSortChanged(mebrix::settings::MeetingSortOrder value);
    void sidebarWidthChanged(double width);
    void summarySplitChanged(double share);
    // The account's catalogue changed, and with it the offered choices.
    void catalogChanged();

private:
    struct WriteQueue;

    explicit SettingsService(std::shared_ptr<KeyValueStore> store);

    void store(QString key, std::optional<QString> value);
    void writePersonal(QLatin1String name, QLatin1String key, const QString& value);
    void pushChanges();
    void applyPreferences(const QJsonObject& preferences);
    void rememberPersonalDefaults();

    // Value changes without storing; each notifies only on a real change.
    void changeAppLanguage(AppLanguage value);
    void changeTranscriptLanguage(TranscriptLanguage value);
    void changeThemeMode(ThemeMode mode);
    void changeSummaryModel(std::optional<QString> name);

    std::shared_ptr<WriteQueue> m_writes;

    AppLanguage m_appLanguage = AppLanguage::system;
    TranscriptLanguage m_transcriptLanguage = TranscriptLanguage::german;
    ThemeMode m_themeMode = ThemeMode::dark;
    std::optional<QString> m_summaryModel;
    std::optional<QString> m_microphoneId;
    bool m_systemAudio = true;
    bool m_hybridProbe = false;
    MeetingGrouping m_meetingGrouping = MeetingGrouping::byTime;
    MeetingSortOrder m_meetingSort = MeetingSortOrder::newestFirst;
    double m_sidebarWidth = defaultSidebarWidth;
    double m_summarySplit = defaultSummarySplit;
    QStringList m_avatarPromptSeen;

    bool m_bound = false;
    PushRoutine m_push;
    std::optional<PreferenceCatalog> m_catalog;
    QSet<QString> m_changed;
    QTimer m_pushTimer;
    std::optional<TranscriptLanguage> m_defaultTranscriptLanguage;
};

} // namespace mebrix::settings
