/*
 * Keeps the settings in memory, signals their changes and passes them on for saving. load() fills
 * the fields from a store; afterwards a setter updates its field, emits a signal if the value
 * differs, and then saves. Local settings go through store() into the write queue. The four
 * personal ones go through writePersonal(), which uses the same queue while no account is bound
 * and otherwise gathers the changed names for a delayed push to the device. bindAccount() and
 * forgetAccount() switch between these two routes.
 */
#include "settings/settings_service.h"

#include "errors/mebrix_exception.h"
#include "settings/preferences_store.h"
#include "settings/process_flags.h"

#include <QLoggingCategory>
#include <cmath>
#include <deque>

Q_LOGGING_CATEGORY(lcSettings, "mebrix.settings")

namespace mebrix::settings {

using namespace Qt::StringLiterals;

// Writes and deletions in call order, one at a time, whatever the store's own timing. Shared
// with the running drain so that a write started just before the service goes away completes.
struct SettingsService::WriteQueue {
    struct Operation {
        QString key;
        std::optional<QString> value; // none: delete
    };

    std::shared_ptr<KeyValueStore> store;
    std::deque<Operation> pending;
    // True from the start of a drain to its end, across its suspensions; this is what keeps two
    // drains from writing at the same time.
    bool draining = false;

    // Static with the queue as a parameter, so the coroutine frame owns a share of the queue and
    // through it the store. A member coroutine would hold just a bare this pointer.
    static QCoro::Task<> drain(std::shared_ptr<WriteQueue> queue)
    {
        // The running drain looks at pending again after each operation, so it also handles what
        // was added meanwhile. If B and C arrive while A is being written, their calls return here
        // and the first drain writes B, then C.
        if (queue->draining)
            co_return;
        queue->draining = true;
        while (!queue->pending.empty()) {
            Operation operation = std::move(queue->pending.front());
            // Taken off before the await, so a failed operation is logged and not tried again.
            queue->pending.pop_front();
            QString failure;
            // Catching inside the loop lets the operations behind a failed one still run, and
            // makes sure that draining is reset at the end.
            try {
                if (operation.value)
                    co_await queue->store->write(operation.key, *operation.value);
                else
                    co_await queue->store->remove(operation.key);
            } catch (const errors::MebrixException& e) {
                failure = e.message();
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            } catch (...) {
                failure = u"unbekannter Fehler"_s;
            }
            // A null text stands for success. An exception with an empty what() gives an empty but
            // non-null text and is still logged.
            if (!failure.isNull())
                qCWarning(lcSettings).noquote()
                    << u"Einstellung %1 nicht gespeichert: %2"_s.arg(operation.key, failure);
        }
        queue->draining = false;
    }
};

namespace {

// A read that fails counts as absent.
QCoro::Task<std::optional<QString>> readOrAbsent(KeyValueStore& store, QString key)
{
    try {
        co_return co_await store.read(key);
    } catch (...) {
        qCWarning(lcSettings).noquote() << u"Einstellung %1 nicht lesbar, es gilt der Standard"_s.arg(key);
    }
    co_return std::nullopt;
}

std::optional<QString> nonEmpty(const std::optional<QString>& text)
{
    // Empty text and no value mean the same here, which matches the setters: they store empty text
    // when there is no model or microphone.
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

double clampSidebarWidth(double width)
{
    // std::clamp would let NaN through, since comparisons with it are false; infinities end at the
    // limits.
    if (std::isnan(width))
        return SettingsService::defaultSidebarWidth;
    return std::clamp(width, SettingsService::minSidebarWidth, SettingsService::maxSidebarWidth);
}

double clampSummarySplit(double share)
{
    // As for the width, NaN has to be caught before clamping.
    if (std::isnan(share))
        return SettingsService::defaultSummarySplit;
    return std::clamp(share, SettingsService::minSummarySplit, SettingsService::maxSummarySplit);
}

// A parsable number, or none.
std::optional<double> parseNumber(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = text->toDouble(&ok);
    if (!ok || std::isnan(value))
        return std::nullopt;
    return value;
}

// Narrows the full list to the codes the catalog allows, in the order of the full list and not of
// the catalog. For themes, allowed codes "dark", "light" and "blue" give light, dark. No catalog,
// a missing or empty entry, or codes that are all unknown, such as "blue" alone, give the full
// list, so a selection is never empty.
template <typename E, std::size_t N>
QList<E> offered(
    const std::optional<PreferenceCatalog>& catalog, QLatin1String name, const std::array<E, N>& full)
{
    const QList<E> all(full.begin(), full.end());
    if (!catalog)
        return all;
    const QStringList allowed = catalog->choices.value(name);
    if (allowed.isEmpty())
        return all;
    QList<E> result;
    for (E value : full) {
        if (allowed.contains(code(value)))
            result.append(value);
    }
    return result.isEmpty() ? all : result;
}

} // namespace

SettingsService::SettingsService(std::shared_ptr<KeyValueStore> store)
    : m_writes(std::make_shared<WriteQueue>())
{
    m_writes->store = std::move(store);
    // Fires once per start, so starting it again while it runs postpones the push.
    m_pushTimer.setSingleShot(true);
    m_pushTimer.setInterval(pushDelay);
    connect(&m_pushTimer, &QTimer::timeout, this, &SettingsService::pushChanges);
}

SettingsService::~SettingsService() = default;

QCoro::Task<std::unique_ptr<SettingsService>> SettingsService::load(std::shared_ptr<KeyValueStore> store)
{
    std::unique_ptr<SettingsService> service(new SettingsService(store));
    SettingsService& s = *service;
    // The reference stays valid across the awaits because both this coroutine's parameter and the
    // service's queue own the store.
    KeyValueStore& kv = *store;

    // Fields are set directly, without signals and without writing back. An absent key leaves the
    // field at its initial value, while an unknown code becomes the default of its enumeration.
    if (const auto text = co_await readOrAbsent(kv, keys::appLanguage))
        s.m_appLanguage = fromCode<AppLanguage>(*text);
    if (const auto text = co_await readOrAbsent(kv, keys::transcriptLanguage))
        s.m_transcriptLanguage = fromCode<TranscriptLanguage>(*text);
    if (const auto text = co_await readOrAbsent(kv, keys::themeMode))
        s.m_themeMode = fromCode<ThemeMode>(*text);
    s.m_summaryModel = nonEmpty(co_await readOrAbsent(kv, keys::summaryModel));
    s.m_microphoneId = nonEmpty(co_await readOrAbsent(kv, keys::microphoneId));
    // The two switches treat unexpected text differently: system audio goes off only for "0", the
    // probe goes on only for "1". A stored "yes" thus means on for the first and off for the
    // second.
    if (const auto text = co_await readOrAbsent(kv, keys::systemAudio))
        s.m_systemAudio = *text != u"0"_s;
    if (const auto text = co_await readOrAbsent(kv, keys::hybridProbe))
        s.m_hybridProbe = *text == u"1"_s;
    if (const auto text = co_await readOrAbsent(kv, keys::meetingGrouping))
        s.m_meetingGrouping = fromCode<MeetingGrouping>(*text);
    if (const auto text = co_await readOrAbsent(kv, keys::meetingSort))
        s.m_meetingSort = fromCode<MeetingSortOrder>(*text);
    // Text that is no number keeps the initial width; a number beyond the limits is pulled to the
    // nearest one.
    if (const auto width = parseNumber(co_await readOrAbsent(kv, keys::sidebarWidth)))
        s.m_sidebarWidth = clampSidebarWidth(*width);
    if (const auto share = parseNumber(co_await readOrAbsent(kv, keys::summarySplit)))
        s.m_summarySplit = clampSummarySplit(*share);
    if (const auto text = co_await readOrAbsent(kv, keys::avatarPromptSeen)) {
        // The names are stored one per line. Empty lines and repeats are dropped, so "a", "", "b",
        // "a" becomes a, b.
        for (const QString& name : text->split(u'\n', Qt::SkipEmptyParts)) {
            if (!s.m_avatarPromptSeen.contains(name))
                s.m_avatarPromptSeen.append(name);
        }
    }

    // The mirrors are updated once the reads are through, and they signal just where the loaded
    // value differs from what they hold.
    ProcessFlags::instance().setSystemAudio(s.m_systemAudio);
    ProcessFlags::instance().setHybridProbe(s.m_hybridProbe);
    co_return service;
}

QCoro::Task<std::unique_ptr<SettingsService>> SettingsService::loadPersistentOrInMemory(QString settingsFile)
{
    std::shared_ptr<KeyValueStore> store;
    try {
        store = PreferencesStore::open(settingsFile);
    } catch (const std::exception& e) {
        qCWarning(lcSettings) << "Einstellungen nur für diese Sitzung:" << e.what();
        // Without usable persistent storage the app still starts: the settings work as usual but
        // are lost when the process ends.
        store = std::make_shared<InMemoryKeyValueStore>();
    }
    co_return co_await load(std::move(store));
}

// --- storing ---------------------------------------------------------------------------------

void SettingsService::store(QString key, std::optional<QString> value)
{
    // A missing value asks for deletion, while empty text is written as such. The entry is queued
    // before the drain starts, so either a running drain or the new one finds it.
    m_writes->pending.push_back({ std::move(key), std::move(value) });
    // Not awaited: the drain finishes on its own (at once for synchronous stores).
    WriteQueue::drain(m_writes);
}

void SettingsService::writePersonal(QLatin1String name, QLatin1String key, const QString& value)
{
    // Without an account the local store is the home of the personal settings.
    if (!m_bound) {
        store(key, value);
        return;
    }
    if (!m_push)
        return; // bound without a way to the device: the change lives in memory only
    // The name is remembered, not the value. Switching the theme to light and then to dark before
    // the timer fires sends one entry, dark.
    m_changed.insert(name);
    m_pushTimer.start(); // restarts a pending timer: a burst of changes gives one push
}

void SettingsService::pushChanges()
{
    if (!m_bound || !m_push || m_changed.isEmpty())
        return;
    const QJsonObject preferences = personalPreferences(m_changed.values());
    // Cleared before the routine is called, so a change made while it runs is kept for the next
    // push.
    m_changed.clear();
    // A copy: the routine may bind or forget the account while it runs.
    const PushRoutine push = m_push;
    push(preferences);
}

// --- setters ---------------------------------------------------------------------------------

void SettingsService::changeAppLanguage(AppLanguage value)
{
    // std::exchange stores the new value and returns the old one, so listeners already read the
    // new value when the signal arrives. The change functions do not save anything, which lets
    // account handling use them without causing a push.
    if (std::exchange(m_appLanguage, value) != value)
        Q_EMIT appLanguageChanged(value);
}

void SettingsService::changeTranscriptLanguage(TranscriptLanguage value)
{
    if (std::exchange(m_transcriptLanguage, value) != value)
        Q_EMIT transcriptLanguageChanged(value);
}

void SettingsService::changeThemeMode(ThemeMode mode)
{
    if (std::exchange(m_themeMode, mode) != mode)
        Q_EMIT themeModeChanged(mode);
}

void SettingsService::changeSummaryModel(std::optional<QString> name)
{
    // Normalised before the comparison, so going from no model to empty text is no change and
    // gives no signal.
    name = nonEmpty(name);
    if (std::exchange(m_summaryModel, name) != name)
        Q_EMIT summaryModelChanged(name);
}

void SettingsService::setAppLanguage(AppLanguage value)
{
    // Saving follows even if the value was the same, so choosing the current language again still
    // writes it, or marks it for the push.
    changeAppLanguage(value);
    writePersonal(personal::appLanguage, keys::appLanguage, code(value));
}

void SettingsService::setTranscriptLanguage(TranscriptLanguage value)
{
    changeTranscriptLanguage(value);
    writePersonal(personal::transcriptLanguage, keys::transcriptLanguage, code(value));
}

void SettingsService::setThemeMode(ThemeMode mode)
{
    changeThemeMode(mode);
    writePersonal(personal::theme, keys::themeMode, code(mode));
}

void SettingsService::setSummaryModel(const std::optional<QString>& name)
{
    changeSummaryModel(name);
    // Reads the field instead of the argument, because changeSummaryModel() has turned empty text
    // into no value.
    writePersonal(personal::summaryModel, keys::summaryModel, m_summaryModel.value_or(QString()));
}

void SettingsService::setMicrophoneId(const std::optional<QString>& id)
{
    // Stored as empty text when there is none; load() reads that back as no microphone.
    const std::optional<QString> value = nonEmpty(id);
    if (std::exchange(m_microphoneId, value) != value)
        Q_EMIT microphoneIdChanged(value);
    store(keys::microphoneId, value.value_or(QString()));
}

void SettingsService::setSystemAudio(bool on)
{
    if (std::exchange(m_systemAudio, on) != on)
        Q_EMIT systemAudioChanged(on);
    // Called regardless of a change, so a mirror that was set from elsewhere is brought back in
    // line.
    ProcessFlags::instance().setSystemAudio(on);
    store(keys::systemAudio, on ? u"1"_s : u"0"_s);
}

void SettingsService::setHybridProbe(bool on)
{
    if (std::exchange(m_hybridProbe, on) != on)
        Q_EMIT hybridProbeChanged(on);
    ProcessFlags::instance().setHybridProbe(on);
    store(keys::hybridProbe, on ? u"1"_s : u"0"_s);
}

void SettingsService::setMeetingGrouping(MeetingGrouping value)
{
    if (std::exchange(m_meetingGrouping, value) != value)
        Q_EMIT meetingGroupingChanged(value);
    // The view settings are not personal ones: they go to the local store whether or not an
    // account is bound.
    store(keys::meetingGrouping, code(value));
}

void SettingsService::setMeetingSort(MeetingSortOrder value)
{
    if (std::exchange(m_meetingSort, value) != value)
        Q_EMIT meetingSortChanged(value);
    store(keys::meetingSort, code(value));
}

void SettingsService::setSidebarWidth(double width)
{
    const double value = clampSidebarWidth(width);
    if (std::exchange(m_sidebarWidth, value) != value)
        Q_EMIT sidebarWidthChanged(value);
    // Memory keeps the exact width while the store gets a whole number, so a width ending in .6
    // comes back rounded up after a restart.
    store(keys::sidebarWidth, QString::number(std::llround(value)));
}

void SettingsService::setSummarySplit(double share)
{
    const double value = clampSummarySplit(share);
    if (std::exchange(m_summarySplit, value) != value)
        Q_EMIT summarySplitChanged(value);
    // Two decimals are stored: a share of 0.456, if within the limits, is saved as 0.46. Number
    // and parser both use the decimal point whatever the system language.
    store(keys::summarySplit, QString::number(value, 'f', 2));
}

// --- avatar prompt ---------------------------------------------------------------------------

bool SettingsService::hasSeenAvatarPrompt(const QString& username) const
{
    return m_avatarPromptSeen.contains(username);
}

void SettingsService::markAvatarPromptSeen(const QString& username)
{
    if (username.isEmpty() || m_avatarPromptSeen.contains(username))
        return;
    m_avatarPromptSeen.append(username);
    // The complete list is rewritten with the separator that load() splits on.
    store(keys::avatarPromptSeen, m_avatarPromptSeen.join(u'\n'));
}

// --- choices and account ---------------------------------------------------------------------

QList<AppLanguage> SettingsService::appLanguageChoices() const
{
    // Offered in this order, unlike the declaration order.
    static constexpr std::array full { AppLanguage::system, AppLanguage::german, AppLanguage::english };
    return offered(m_catalog, personal::appLanguage, full);
}

QList<TranscriptLanguage> SettingsService::transcriptLanguageChoices() const
{
    return offered(m_catalog, personal::transcriptLanguage, allTranscriptLanguages);
}

QList<ThemeMode> SettingsService::themeModeChoices() const
{
    return offered(m_catalog, personal::theme, allThemeModes);
}

void SettingsService::rememberPersonalDefaults()
{
    // The first call wins. If the settings held german before an account set english, a later call
    // does not replace german, and forgetting the account brings it back.
    if (!m_defaultTranscriptLanguage)
        m_defaultTranscriptLanguage = m_transcriptLanguage;
}

PersonalDefaults SettingsService::personalDefaults() const
{
    PersonalDefaults defaults;
    // As long as nothing has been remembered, the current language counts as the default.
    defaults.transcriptLanguage = m_defaultTranscriptLanguage.value_or(m_transcriptLanguage);
    return defaults;
}

// Moves the personal settings over to an account. The catalog is taken over in any case, but
// without preferences the service counts as unbound and the values stay as they are.
void SettingsService::bindAccount(
    std::optional<PreferenceCatalog> catalog, std::optional<QJsonObject> preferences, PushRoutine push)
{
    // Has to come before applyPreferences(), which may overwrite the transcript language that is
    // to be remembered.
    rememberPersonalDefaults();
    const bool catalogChangedNow = m_catalog != catalog;
    // Set before the preferences are applied, because they fall back to the catalog's defaults.
    m_catalog = std::move(catalog);
    if (catalogChangedNow)
        Q_EMIT catalogChanged();

    // Changes still waiting belong to the previous binding and must not be sent to the new
    // account.
    m_pushTimer.stop();
    m_changed.clear();
    if (!preferences) {
        m_bound = false;
        m_push = {};
        return;
    }
    m_bound = true;
    m_push = std::move(push);
    // Uses the change functions and not the setters, so values that came from the device are not
    // pushed back to it.
    applyPreferences(*preferences);
    // The account now holds these four values, so their local copies are deleted.
    for (QLatin1String key :
        { keys::appLanguage, keys::transcriptLanguage, keys::themeMode, keys::summaryModel })
        store(key, std::nullopt);
}

void SettingsService::applyPreferences(const QJsonObject& preferences)
{
    // The account's own text comes first, then the catalog's default, then nothing. A value of
    // another type, such as a number, is treated like a missing one.
    const auto personalText = [&](QLatin1String name) -> std::optional<QString> {
        const QJsonValue value = preferences.value(name);
        if (value.isString())
            return value.toString();
        if (m_catalog)
            return m_catalog->defaultText(name);
        return std::nullopt;
    };

    const auto language = personalText(personal::appLanguage);
    changeAppLanguage(language ? fromCode<AppLanguage>(*language) : AppLanguage::system);
    const auto transcript = personalText(personal::transcriptLanguage);
    changeTranscriptLanguage(
        transcript ? fromCode<TranscriptLanguage>(*transcript) : TranscriptLanguage::german);
    const auto theme = personalText(personal::theme);
    changeThemeMode(theme ? fromCode<ThemeMode>(*theme) : ThemeMode::dark);
    // The catalog's default is not consulted for the model: without a text from the account there
    // is none.
    const QJsonValue model = preferences.value(personal::summaryModel);
    changeSummaryModel(model.isString() ? std::optional<QString>(model.toString()) : std::nullopt);
}

void SettingsService::forgetAccount()
{
    // Has an effect just when no account was bound before; otherwise the language from before the
    // binding is kept.
    rememberPersonalDefaults();
    m_pushTimer.stop();
    // Unbinding comes before the signals below, so a listener that calls a setter reaches the
    // local store and not the old account.
    m_bound = false;
    m_push = {};
    m_changed.clear();
    if (m_catalog) {
        m_catalog.reset();
        Q_EMIT catalogChanged();
    }
    const PersonalDefaults defaults = personalDefaults();
    // These calls change memory and signal, but write nothing to the store.
    changeAppLanguage(defaults.appLanguage);
    changeTranscriptLanguage(defaults.transcriptLanguage);
    changeThemeMode(defaults.themeMode);
    changeSummaryModel(std::nullopt);
}

QJsonObject SettingsService::personalPreferences(const QStringList& names) const
{
    QJsonObject result;
    for (const QString& name : names) {
        // Values are read from the fields at the time of the call, and a name that matches none of
        // the four is left out. A missing model is entered as an explicit null, so its key still
        // appears in the result.
        if (name == personal::appLanguage)
            result.insert(name, code(m_appLanguage));
        else if (name == personal::transcriptLanguage)
            result.insert(name, code(m_transcriptLanguage));
        else if (name == personal::theme)
            result.insert(name, code(m_themeMode));
        else if (name == personal::summaryModel)
            result.insert(name, m_summaryModel ? QJsonValue(*m_summaryModel) : QJsonValue(QJsonValue::Null));
    }
    return result;
}

} // namespace mebrix::settings
