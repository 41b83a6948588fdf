/*
 * Checks how SettingsService turns stored texts into typed values and back, and how it behaves
 * once an account is bound to it. Plain values go through an in-memory store; two special stores
 * bring in failures and late completion. Data tables address the settings by property name, so one
 * test body covers many of them. Binding an account moves the personal settings from the local
 * store to a push callback, and forgetting the account brings back personal defaults. ProcessFlags
 * and SettingsScope are shared by the whole process, so tests on them see what services created
 * before have left.
 */
#include "settings/process_flags.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"

#include <QCoro/QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

using namespace mebrix::settings;
using namespace Qt::StringLiterals;

// Lets an optional text travel in a QVariant, both in the data tables and as a property value.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Waits until loading has finished, so the caller gets a service that already holds the stored
// values.
std::unique_ptr<SettingsService> loadFrom(std::shared_ptr<KeyValueStore> store)
{
    return QCoro::waitFor(SettingsService::load(std::move(store)));
}

// Fills the store before a service exists, which makes the values look like those of an earlier
// run.
std::shared_ptr<InMemoryKeyValueStore> storeWith(const QHash<QString, QString>& values)
{
    auto store = std::make_shared<InMemoryKeyValueStore>();
    for (auto it = values.begin(); it != values.end(); ++it)
        QCoro::waitFor(store->write(it.key(), it.value()));
    return store;
}

// Stand-in for a backend whose single operations fail: no real store fails one key on demand.
class FlakyStore final : public KeyValueStore {
public:
    QSet<QString> failingReads;
    bool failWrites = false;
    // Tests write to and read from this store directly, past the switches above, to prepare values
    // or to see what really arrived.
    InMemoryKeyValueStore inner;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // Since this is a coroutine, the exception is kept in the task and appears only where the
        // task is awaited.
        if (failingReads.contains(key))
            throw std::runtime_error("read failed");
        co_return co_await inner.read(key);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        if (failWrites)
            throw std::runtime_error("write failed");
        co_await inner.write(key, value);
    }
    QCoro::Task<> remove(QString key) override { co_await inner.remove(key); }
};

// A store whose writes complete late, the earlier ones later than the later ones (as an
// asynchronous backend may): the service must still apply them in call order.
class SlowStore final : public KeyValueStore {
public:
    // Records each write at the moment it completes, not when it is called, so the list shows the
    // order in which the values took effect.
    QStringList applied;
    int nextDelayMs = 60;

    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    QCoro::Task<> write(QString key, QString value) override
    {
        // The counter is lowered before it is used: the first write waits 40 ms, the second 20 ms,
        // and from the third on there is no delay.
        const int delay = std::max(0, nextDelayMs -= 20);
        co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
        applied.append(key + u'=' + value);
    }
    QCoro::Task<> remove(QString key) override
    {
        applied.append(key + u"=<deleted>"_s);
        // Makes the function a coroutine although it awaits nothing; without it there would be no
        // task to return.
        co_return;
    }
};

// QJsonObject returns its keys in sorted order, so expected lists have to be written
// alphabetically.
QStringList names(const QJsonObject& object)
{
    return object.keys();
}

} // namespace

class TestSettingsService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadsStoredForms_data();
    void loadsStoredForms();
    void setterStoresForm_data();
    void setterStoresForm();
    void codesRoundTrip();
    void failedReadGivesDefaultOthersLoad();
    void failedWriteKeepsValueAndLaterWritesGoOn();
    void writesReachSlowStoreInCallOrder();
    void notifiesOnlyOnChange();
    void processFlagsFollowLoadAndSetters();
    void avatarPromptSet();
    void catalogParsing_data();
    void catalogParsing();
    void offeredChoices_data();
    void offeredChoices();
    void bindingAppliesAccountAndDropsLocalKeys();
    void threeQuickChangesGiveOnePush();
    void boundWithoutPushKeepsChangesInMemory();
    void bindWithoutPreferencesStaysLocal();
    void forgetFallsBackToPersonalDefaults();
    void scopeProvidesInstalledService();
};

// One row per stored text and the value that must come of it. Absent, empty and unknown texts have
// rows of their own, because a setting may treat them differently.
void TestSettingsService::loadsStoredForms_data()
{
    QTest::addColumn<QString>("key");
    // The difference between null and empty counts here: {} writes nothing at all, while an empty
    // literal stores an empty text under the key.
    QTest::addColumn<QString>("stored"); // null: absent
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("expected");

    const auto row = [](const char* name, QLatin1String key, const QString& stored, const char* property,
                         const QVariant& expected) {
        QTest::newRow(name) << QString(key) << stored << QByteArray(property) << expected;
    };
    const auto none = QVariant::fromValue(std::optional<QString>());
    const auto some = [](const QString& text) { return QVariant::fromValue(std::optional<QString>(text)); };

    row("language absent", keys::appLanguage, {}, "appLanguage", QVariant::fromValue(AppLanguage::system));
    row("language de", keys::appLanguage, u"de"_s, "appLanguage", QVariant::fromValue(AppLanguage::german));
    row("language en", keys::appLanguage, u"en"_s, "appLanguage", QVariant::fromValue(AppLanguage::english));
    row("language unknown", keys::appLanguage, u"fr"_s, "appLanguage",
        QVariant::fromValue(AppLanguage::system));
    row("transcript absent", keys::transcriptLanguage, {}, "transcriptLanguage",
        QVariant::fromValue(TranscriptLanguage::german));
    row("transcript auto", keys::transcriptLanguage, u"auto"_s, "transcriptLanguage",
        QVariant::fromValue(TranscriptLanguage::automatic));
    row("transcript unknown", keys::transcriptLanguage, u"klingon"_s, "transcriptLanguage",
        QVariant::fromValue(TranscriptLanguage::german));
    row("theme absent", keys::themeMode, {}, "themeMode", QVariant::fromValue(ThemeMode::dark));
    row("theme light", keys::themeMode, u"light"_s, "themeMode", QVariant::fromValue(ThemeMode::light));
    row("theme system", keys::themeMode, u"system"_s, "themeMode", QVariant::fromValue(ThemeMode::system));
    // The codes are case-sensitive: a capital L makes the text unknown, so the default dark
    // applies.
    row("theme other", keys::themeMode, u"Light"_s, "themeMode", QVariant::fromValue(ThemeMode::dark));
    row("model absent", keys::summaryModel, {}, "summaryModel", none);
    // An empty stored text means that no model is chosen, the same as an absent key.
    row("model empty", keys::summaryModel, u""_s, "summaryModel", none);
    row("model named", keys::summaryModel, u"qwen2.5:14b"_s, "summaryModel", some(u"qwen2.5:14b"_s));
    row("microphone absent", keys::microphoneId, {}, "microphoneId", none);
    row("microphone empty", keys::microphoneId, u""_s, "microphoneId", none);
    row("microphone id", keys::microphoneId, u"alsa_input.usb-1"_s, "microphoneId",
        some(u"alsa_input.usb-1"_s));
    row("system audio absent", keys::systemAudio, {}, "systemAudio", true);
    row("system audio 0", keys::systemAudio, u"0"_s, "systemAudio", false);
    // Only the text 0 switches this setting off. Other texts leave it at its default, on.
    row("system audio false text", keys::systemAudio, u"false"_s, "systemAudio", true);
    row("system audio empty", keys::systemAudio, u""_s, "systemAudio", true);
    row("probe absent", keys::hybridProbe, {}, "hybridProbe", false);
    row("probe 1", keys::hybridProbe, u"1"_s, "hybridProbe", true);
    // The opposite rule to system audio: only the text 1 switches the probe on, so even true
    // leaves it off.
    row("probe true text", keys::hybridProbe, u"true"_s, "hybridProbe", false);
    row("grouping absent", keys::meetingGrouping, {}, "meetingGrouping",
        QVariant::fromValue(MeetingGrouping::byTime));
    row("grouping project", keys::meetingGrouping, u"project"_s, "meetingGrouping",
        QVariant::fromValue(MeetingGrouping::byProject));
    row("grouping activity", keys::meetingGrouping, u"activity"_s, "meetingGrouping",
        QVariant::fromValue(MeetingGrouping::byActivity));
    row("grouping unknown", keys::meetingGrouping, u"size"_s, "meetingGrouping",
        QVariant::fromValue(MeetingGrouping::byTime));
    row("sort absent", keys::meetingSort, {}, "meetingSort",
        QVariant::fromValue(MeetingSortOrder::newestFirst));
    row("sort oldest", keys::meetingSort, u"oldest"_s, "meetingSort",
        QVariant::fromValue(MeetingSortOrder::oldestFirst));
    row("sort unknown", keys::meetingSort, u"random"_s, "meetingSort",
        QVariant::fromValue(MeetingSortOrder::newestFirst));
    row("width absent", keys::sidebarWidth, {}, "sidebarWidth", 280.0);
    // A number outside the range is moved to the nearest limit, 240 or 480, while a text that is
    // no number gives the default 280.
    row("width 1000 clamps", keys::sidebarWidth, u"1000"_s, "sidebarWidth", 480.0);
    row("width 100 clamps", keys::sidebarWidth, u"100"_s, "sidebarWidth", 240.0);
    row("width 300", keys::sidebarWidth, u"300"_s, "sidebarWidth", 300.0);
    row("width not a number", keys::sidebarWidth, u"wide"_s, "sidebarWidth", 280.0);
    row("width empty", keys::sidebarWidth, u""_s, "sidebarWidth", 280.0);
    // The text nan can be parsed as a number but cannot be clamped sensibly, so it has to give the
    // default like other unusable texts.
    row("width nan", keys::sidebarWidth, u"nan"_s, "sidebarWidth", 280.0);
    row("split absent", keys::summarySplit, {}, "summarySplit", 0.35);
    // The same rule with the limits 0.25 and 0.75 and the default 0.35.
    row("split 0.9 clamps", keys::summarySplit, u"0.9"_s, "summarySplit", 0.75);
    row("split 0.1 clamps", keys::summarySplit, u"0.1"_s, "summarySplit", 0.25);
    row("split 0.5", keys::summarySplit, u"0.5"_s, "summarySplit", 0.5);
    row("split garbage", keys::summarySplit, u"half"_s, "summarySplit", 0.35);
}

void TestSettingsService::loadsStoredForms()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, expected);

    auto store = std::make_shared<InMemoryKeyValueStore>();
    // A null text stands for an absent key, so nothing is written for it.
    if (!stored.isNull())
        QCoro::waitFor(store->write(key, stored));
    const auto service = loadFrom(store);
    // Reads the value by property name, which also checks that the setting is exposed as a Qt
    // property of the expected type.
    QCOMPARE(service->property(property.constData()), expected);
}

// Each row has two results, because the text that is stored and the value that the service goes on
// holding may differ.
void TestSettingsService::setterStoresForm_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QVariant>("held");

    const auto row = [](const char* name, const char* property, const QVariant& value, QLatin1String key,
                         const QString& stored, const QVariant& held) {
        QTest::newRow(name) << QByteArray(property) << value << QString(key) << stored << held;
    };
    const auto optional = [](const QString& text) {
        return QVariant::fromValue(text.isEmpty() ? std::optional<QString>() : std::optional<QString>(text));
    };
    const double nan = std::nan("");

    // Only the stored text is rounded. The service keeps 250.6 until the next load, which then
    // gives 251.
    row("width 250.6 rounds", "sidebarWidth", 250.6, keys::sidebarWidth, u"251"_s, 250.6);
    row("width 1000 clamps", "sidebarWidth", 1000.0, keys::sidebarWidth, u"480"_s, 480.0);
    row("width 10 clamps", "sidebarWidth", 10.0, keys::sidebarWidth, u"240"_s, 240.0);
    // NaN is replaced by the default before it is held or stored. The default is written even
    // though the service already held it, so a setter stores a value that has not changed.
    row("width nan", "sidebarWidth", nan, keys::sidebarWidth, u"280"_s, 280.0);
    // Two decimals are stored, while the running service keeps 0.333.
    row("split 0.333", "summarySplit", 0.333, keys::summarySplit, u"0.33"_s, 0.333);
    row("split 0.9 clamps", "summarySplit", 0.9, keys::summarySplit, u"0.75"_s, 0.75);
    row("split 0.2 clamps", "summarySplit", 0.2, keys::summarySplit, u"0.25"_s, 0.25);
    row("split nan", "summarySplit", nan, keys::summarySplit, u"0.35"_s, 0.35);
    row("language en", "appLanguage", QVariant::fromValue(AppLanguage::english), keys::appLanguage, u"en"_s,
        QVariant::fromValue(AppLanguage::english));
    // The default choice is stored as a code of its own and does not remove the key.
    row("language system", "appLanguage", QVariant::fromValue(AppLanguage::system), keys::appLanguage,
        u"system"_s, QVariant::fromValue(AppLanguage::system));
    row("transcript automatic", "transcriptLanguage", QVariant::fromValue(TranscriptLanguage::automatic),
        keys::transcriptLanguage, u"auto"_s, QVariant::fromValue(TranscriptLanguage::automatic));
    row("theme light", "themeMode", QVariant::fromValue(ThemeMode::light), keys::themeMode, u"light"_s,
        QVariant::fromValue(ThemeMode::light));
    row("model named", "summaryModel", optional(u"llama3"_s), keys::summaryModel, u"llama3"_s,
        optional(u"llama3"_s));
    row("model none", "summaryModel", optional({}), keys::summaryModel, u""_s, optional({}));
    // An empty text given to the setter is held as no value, so the rest of the program has just
    // one form of "none" to deal with.
    row("model empty text is none", "summaryModel", QVariant::fromValue(std::optional<QString>(u""_s)),
        keys::summaryModel, u""_s, optional({}));
    row("microphone id", "microphoneId", optional(u"mic-7"_s), keys::microphoneId, u"mic-7"_s,
        optional(u"mic-7"_s));
    row("system audio off", "systemAudio", false, keys::systemAudio, u"0"_s, false);
    row("system audio on", "systemAudio", true, keys::systemAudio, u"1"_s, true);
    row("probe on", "hybridProbe", true, keys::hybridProbe, u"1"_s, true);
    row("grouping project", "meetingGrouping", QVariant::fromValue(MeetingGrouping::byProject),
        keys::meetingGrouping, u"project"_s, QVariant::fromValue(MeetingGrouping::byProject));
    row("sort oldest", "meetingSort", QVariant::fromValue(MeetingSortOrder::oldestFirst), keys::meetingSort,
        u"oldest"_s, QVariant::fromValue(MeetingSortOrder::oldestFirst));
}

void TestSettingsService::setterStoresForm()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QVariant, held);

    auto store = std::make_shared<InMemoryKeyValueStore>();
    const auto service = loadFrom(store);
    // setProperty() returns false when the property does not exist or the value cannot be
    // converted, so a misspelt name in the table fails here.
    QVERIFY(service->setProperty(property.constData(), value));
    QCOMPARE(service->property(property.constData()), held);
    // Read right after the setter without waiting, because a write to the in-memory store is
    // finished by the time the setter returns.
    QCOMPARE(store->values().value(key), stored);
}

// Each value must come back from its own code. The set catches two values that share a code, since
// it would then hold fewer entries than the list.
void TestSettingsService::codesRoundTrip()
{
    QSet<QString> seen;
    for (AppLanguage v : allAppLanguages) {
        QCOMPARE(fromCode<AppLanguage>(code(v)), v);
        seen.insert(code(v));
    }
    QCOMPARE(seen.size(), int(allAppLanguages.size()));
    // Different enums may use the same code, as the two language lists do with de, so the set is
    // emptied between them.
    seen.clear();
    for (TranscriptLanguage v : allTranscriptLanguages) {
        QCOMPARE(fromCode<TranscriptLanguage>(code(v)), v);
        seen.insert(code(v));
    }
    QCOMPARE(seen.size(), int(allTranscriptLanguages.size()));
    seen.clear();
    for (MeetingGrouping v : allMeetingGroupings) {
        QCOMPARE(fromCode<MeetingGrouping>(code(v)), v);
        seen.insert(code(v));
    }
    QCOMPARE(seen.size(), int(allMeetingGroupings.size()));
    for (MeetingSortOrder v : allMeetingSortOrders)
        QCOMPARE(fromCode<MeetingSortOrder>(code(v)), v);
    QVERIFY(code(MeetingSortOrder::newestFirst) != code(MeetingSortOrder::oldestFirst));
    for (ThemeMode v : allThemeModes)
        QCOMPARE(fromCode<ThemeMode>(code(v)), v);
    // The theme codes are spelled out, because a changed code would still survive the round trip
    // but no longer match texts that are already stored.
    QCOMPARE(code(ThemeMode::system), u"system"_s);
    QCOMPARE(code(ThemeMode::light), u"light"_s);
    QCOMPARE(code(ThemeMode::dark), u"dark"_s);
}

void TestSettingsService::failedReadGivesDefaultOthersLoad()
{
    auto store = std::make_shared<FlakyStore>();
    // Written to the inner store, so the values are really there and only reading two of them
    // fails.
    QCoro::waitFor(store->inner.write(keys::themeMode, u"light"_s));
    QCoro::waitFor(store->inner.write(keys::sidebarWidth, u"400"_s));
    QCoro::waitFor(store->inner.write(keys::appLanguage, u"en"_s));
    store->failingReads = { keys::themeMode, keys::sidebarWidth };

    const auto service = loadFrom(store);
    // The default and not the stored light: a failed read counts as absent and does not stop the
    // loading of the other keys.
    QCOMPARE(service->themeMode(), ThemeMode::dark);
    QCOMPARE(service->sidebarWidth(), 280.0);
    QCOMPARE(service->appLanguage(), AppLanguage::english);
}

void TestSettingsService::failedWriteKeepsValueAndLaterWritesGoOn()
{
    auto store = std::make_shared<FlakyStore>();
    const auto service = loadFrom(store);
    // Switched on only after loading, so the failure concerns just the setter's write.
    store->failWrites = true;
    service->setThemeMode(ThemeMode::light);
    // The value in memory is not rolled back when storing fails; the change then lasts only as
    // long as this service.
    QCOMPARE(service->themeMode(), ThemeMode::light);
    QVERIFY(!store->inner.values().contains(keys::themeMode));

    store->failWrites = false;
    // The failed write must not block the queue: a later write of another key still reaches the
    // store.
    service->setMeetingSort(MeetingSortOrder::oldestFirst);
    QCOMPARE(store->inner.values().value(keys::meetingSort), u"oldest"_s);
}

void TestSettingsService::writesReachSlowStoreInCallOrder()
{
    auto store = std::make_shared<SlowStore>();
    const auto service = loadFrom(store);
    // The three calls return before the store has finished, so the service has to keep the later
    // writes back until the earlier ones are done.
    service->setSidebarWidth(300);
    service->setSidebarWidth(320);
    service->setSidebarWidth(340);
    const QStringList expected { u"mebrix.settings.sidebarWidth=300"_s, u"mebrix.settings.sidebarWidth=320"_s,
        u"mebrix.settings.sidebarWidth=340"_s };
    // Writes running side by side would complete after 40, 20 and 0 ms and give 340, 320, 300. The
    // store would then end up with the oldest width.
    QTRY_COMPARE(store->applied, expected);
}

void TestSettingsService::notifiesOnlyOnChange()
{
    const auto service = loadFrom(std::make_shared<InMemoryKeyValueStore>());
    QSignalSpy theme(service.get(), &SettingsService::themeModeChanged);
    QSignalSpy width(service.get(), &SettingsService::sidebarWidthChanged);
    service->setThemeMode(ThemeMode::dark); // already dark
    QCOMPARE(theme.count(), 0);
    service->setThemeMode(ThemeMode::light);
    QCOMPARE(theme.count(), 1);
    QCOMPARE(theme.at(0).at(0).value<ThemeMode>(), ThemeMode::light);
    service->setSidebarWidth(900);
    // Both 900 and 1000 are clamped to 480. The comparison that decides about the signal uses the
    // clamped value, so the second call is silent.
    service->setSidebarWidth(1000); // clamps to the same 480
    QCOMPARE(width.count(), 1);
}

void TestSettingsService::processFlagsFollowLoadAndSetters()
{
    auto& flags = ProcessFlags::instance();
    // Both stored values are the opposite of the defaults, so the flags can only be right if
    // loading has passed them on.
    const auto service
        = loadFrom(storeWith({ { keys::systemAudio, u"0"_s }, { keys::hybridProbe, u"1"_s } }));
    QCOMPARE(ProcessFlags::systemAudioOn(), false);
    QCOMPARE(ProcessFlags::hybridProbeOn(), true);

    // Connected after loading, so the counts below cover just the two setters.
    QSignalSpy systemAudio(&flags, &ProcessFlags::systemAudioChanged);
    QSignalSpy probe(&flags, &ProcessFlags::hybridProbeChanged);
    service->setSystemAudio(true);
    service->setHybridProbe(false);
    QCOMPARE(ProcessFlags::systemAudioOn(), true);
    QCOMPARE(ProcessFlags::hybridProbeOn(), false);
    QCOMPARE(systemAudio.count(), 1);
    QCOMPARE(probe.count(), 1);
}

void TestSettingsService::avatarPromptSet()
{
    // Names are separated by line breaks. The blank line between them and the break at the end
    // must not turn into an empty name.
    auto store = storeWith({ { keys::avatarPromptSeen, u"anna\n\nben\n"_s } });
    const auto service = loadFrom(store);
    QVERIFY(service->hasSeenAvatarPrompt(u"anna"_s));
    QVERIFY(service->hasSeenAvatarPrompt(u"ben"_s));
    QVERIFY(!service->hasSeenAvatarPrompt(u""_s));
    QVERIFY(!service->hasSeenAvatarPrompt(u"carla"_s));

    // Changes the store behind the service's back. The text serves as a marker: if one of the next
    // two calls wrote anything, it would be gone.
    QCoro::waitFor(store->write(keys::avatarPromptSeen, u"untouched"_s));
    service->markAvatarPromptSeen(u""_s);
    service->markAvatarPromptSeen(u"anna"_s); // known: nothing written
    QCOMPARE(store->values().value(keys::avatarPromptSeen), u"untouched"_s);
    service->markAvatarPromptSeen(u"carla"_s);
    // The service writes the whole set from its own memory, so the marker disappears and the names
    // loaded at the start return, now without blank entries.
    QCOMPARE(store->values().value(keys::avatarPromptSeen), u"anna\nben\ncarla"_s);
}

// All rows are valid JSON; what varies is the shape. A keys array is required, while wrong shapes
// elsewhere are tolerated.
void TestSettingsService::catalogParsing_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("valid");
    // The expected choices as one line of text: entries joined by semicolons, the values of an
    // entry by commas and in the order of the catalogue.
    QTest::addColumn<QString>("choices"); // name=a,b;name2= (sorted by name)
    QTest::addColumn<QStringList>("defaultNames");

    QTest::newRow("full") << R"({"keys":["app_language","theme"],"choices":{"app_language":["de","en"],
        "theme":["dark"]},"defaults":{"theme":"light"},"free_text":["summary_model"]})"_ba
                          << true << u"app_language=de,en;theme=dark"_s << QStringList { u"theme"_s };
    QTest::newRow("no keys") << R"({"choices":{"theme":["dark"]}})"_ba << false << QString() << QStringList();
    QTest::newRow("keys not array") << R"({"keys":"theme"})"_ba << false << QString() << QStringList();
    QTest::newRow("not an object") << R"(["keys"])"_ba << false << QString() << QStringList();
    // Inside an array, entries that are no text are dropped, so ["en",3,null,"de"] leaves en,de.
    // An entry that is no array stays in the catalogue with an empty list.
    QTest::newRow("non-array entry allows nothing")
        << R"({"keys":[],"choices":{"theme":"dark","app_language":["en",3,null,"de"]}})"_ba << true
        << u"app_language=en,de;theme="_s << QStringList();
    QTest::newRow("choices not object, defaults not object")
        << R"({"keys":[],"choices":["x"],"defaults":"light"})"_ba << true << u""_s << QStringList();
}

void TestSettingsService::catalogParsing()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, valid);
    QFETCH(QString, choices);
    QFETCH(QStringList, defaultNames);

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Guards the table itself: a typing error in a row shows up here and not as a rejected
    // catalogue.
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonValue value
        = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    const auto catalog = PreferenceCatalog::tryFrom(value);
    QCOMPARE(catalog.has_value(), valid);
    // A rejected catalogue has nothing further to compare.
    if (!catalog)
        return;
    QStringList parts;
    QStringList keys = catalog->choices.keys();
    // Sorted here so that the comparison does not depend on the order in which the container
    // returns its keys.
    keys.sort();
    for (const QString& name : keys)
        parts.append(name + u'=' + catalog->choices.value(name).join(u','));
    QCOMPARE(parts.join(u';'), choices);
    QCOMPARE(catalog->defaults.keys(), defaultNames);
}

void TestSettingsService::offeredChoices_data()
{
    QTest::addColumn<QString>("catalogJson"); // empty: no catalogue
    QTest::addColumn<QString>("appLanguages");
    QTest::addColumn<QString>("themes");
    QTest::addColumn<QString>("transcripts");

    QTest::newRow("no catalogue") << QString() << u"system,de,en"_s << u"system,light,dark"_s
                                  << u"auto,de,en"_s;
    // The catalogue says en,de but de,en is offered: it only selects, and the order stays that of
    // the full list. The entry system is not listed, so it is no longer offered.
    QTest::newRow("narrowed, full-list order")
        << uR"({"keys":[],"choices":{"app_language":["en","de"],"theme":["dark","light"],"transcript_language":["de"]}})"_s
        << u"de,en"_s << u"light,dark"_s << u"de"_s;
    // None of the listed languages is known here. An empty choice would be useless, so the full
    // list is offered instead.
    QTest::newRow("nothing matches offers all")
        << uR"({"keys":[],"choices":{"app_language":["fr","it"]}})"_s << u"system,de,en"_s
        << u"system,light,dark"_s << u"auto,de,en"_s;
    QTest::newRow("empty entry offers all") << uR"({"keys":[],"choices":{"theme":[]}})"_s << u"system,de,en"_s
                                            << u"system,light,dark"_s << u"auto,de,en"_s;
}

void TestSettingsService::offeredChoices()
{
    QFETCH(QString, catalogJson);
    QFETCH(QString, appLanguages);
    QFETCH(QString, themes);
    QFETCH(QString, transcripts);

    const auto service = loadFrom(std::make_shared<InMemoryKeyValueStore>());
    // The row without a catalogue leaves the service unbound and so shows the choices before a
    // sign-in.
    if (!catalogJson.isEmpty()) {
        QSignalSpy changed(service.get(), &SettingsService::catalogChanged);
        const auto catalog
            = PreferenceCatalog::tryFrom(QJsonDocument::fromJson(catalogJson.toUtf8()).object());
        QVERIFY(catalog);
        // The catalogue takes effect even without account preferences, so narrowing the choices
        // does not require a bound account.
        service->bindAccount(catalog, std::nullopt);
        QCOMPARE(changed.count(), 1);
    }
    const auto join = [](const auto& values) {
        QStringList codes;
        for (auto v : values)
            codes.append(code(v));
        return codes.join(u',');
    };
    QCOMPARE(join(service->appLanguageChoices()), appLanguages);
    QCOMPARE(join(service->themeModeChoices()), themes);
    QCOMPARE(join(service->transcriptLanguageChoices()), transcripts);
}

void TestSettingsService::bindingAppliesAccountAndDropsLocalKeys()
{
    // Four personal settings and one that belongs to this device, the sidebar width. Only the last
    // may survive the binding in the local store.
    auto store = storeWith({ { keys::appLanguage, u"de"_s }, { keys::themeMode, u"system"_s },
        { keys::transcriptLanguage, u"en"_s }, { keys::summaryModel, u"old-model"_s },
        { keys::sidebarWidth, u"300"_s } });
    const auto service = loadFrom(store);
    // Supplies a default for three settings. The preferences below leave out the transcript
    // language, so that is the one case where the catalogue has to step in.
    const auto catalog = PreferenceCatalog::tryFrom(QJsonDocument::fromJson(
        R"({"keys":[],"defaults":{"transcript_language":"auto","theme":"system","summary_model":"cat-model"}})")
                                                        .object());
    const QJsonObject preferences { { u"app_language"_s, u"en"_s }, { u"theme"_s, u"light"_s },
        { u"summary_model"_s, u""_s } };

    // The callback does nothing but has to be a real one, since a binding without it is a case of
    // its own.
    service->bindAccount(catalog, preferences, [](const QJsonObject&) {});
    QVERIFY(service->isAccountBound());
    QCOMPARE(service->appLanguage(), AppLanguage::english);
    QCOMPARE(service->themeMode(), ThemeMode::light); // the account's value wins over the default
    QCOMPARE(service->transcriptLanguage(), TranscriptLanguage::automatic); // from the catalogue
    // An empty text from the account is a decision for "none". Only a missing entry lets the
    // catalogue's cat-model apply.
    QCOMPARE(service->summaryModel(), std::nullopt); // empty text, and the catalogue is not asked
    const QStringList left = store->values().keys();
    QCOMPARE(left, QStringList { QString(keys::sidebarWidth) });

    // Personal changes are no longer stored locally; others still are.
    service->setThemeMode(ThemeMode::dark);
    service->setSidebarWidth(350);
    // The key was dropped at binding, so a personal setter that still wrote locally would bring it
    // back.
    QVERIFY(!store->values().contains(keys::themeMode));
    QCOMPARE(store->values().value(keys::sidebarWidth), u"350"_s);
}

void TestSettingsService::threeQuickChangesGiveOnePush()
{
    const auto service = loadFrom(std::make_shared<InMemoryKeyValueStore>());
    QList<QJsonObject> pushes;
    // An empty object still binds the account, unlike std::nullopt, which means that there are no
    // account preferences at all.
    service->bindAccount(std::nullopt, QJsonObject {}, [&pushes](const QJsonObject& p) { pushes.append(p); });

    service->setAppLanguage(AppLanguage::english);
    service->setThemeMode(ThemeMode::light);
    // The model was already unset, yet its name appears in the push. A setter call marks the name,
    // whether or not the value differs.
    service->setSummaryModel(std::nullopt);
    // The push comes after a short pause, not from within the setters, so the test has to wait for
    // it.
    QTRY_COMPARE_WITH_TIMEOUT(pushes.size(), 1, 3000);
    // All three names in the first push show that the changes were gathered and not sent one by
    // one.
    QCOMPARE(names(pushes.at(0)), (QStringList { u"app_language"_s, u"summary_model"_s, u"theme"_s }));
    QCOMPARE(pushes.at(0).value(u"app_language"_s).toString(), u"en"_s);
    QCOMPARE(pushes.at(0).value(u"theme"_s).toString(), u"light"_s);
    // An unset model is sent as JSON null and not left out, so the receiving side can tell "none"
    // from "unchanged".
    QVERIFY(pushes.at(0).value(u"summary_model"_s).isNull());

    // The next change goes alone: the burst's names were cleared.
    service->setTranscriptLanguage(TranscriptLanguage::english);
    QTRY_COMPARE_WITH_TIMEOUT(pushes.size(), 2, 3000);
    QCOMPARE(pushes.at(1), (QJsonObject { { u"transcript_language"_s, u"en"_s } }));
}

void TestSettingsService::boundWithoutPushKeepsChangesInMemory()
{
    auto store = std::make_shared<InMemoryKeyValueStore>();
    const auto service = loadFrom(store);
    // Bound but without a callback: changes have nowhere to go. They must not fall back to the
    // local store, which no longer holds personal settings.
    service->bindAccount(std::nullopt, QJsonObject {}, {});
    service->setThemeMode(ThemeMode::light);
    QCOMPARE(service->themeMode(), ThemeMode::light);
    QVERIFY(store->values().isEmpty());
}

void TestSettingsService::bindWithoutPreferencesStaysLocal()
{
    auto store = storeWith({ { keys::themeMode, u"light"_s } });
    const auto service = loadFrom(store);
    int pushes = 0;
    // No preferences means no binding even though a callback is given, so the callback must stay
    // unused and changes go to the local store as before.
    service->bindAccount(std::nullopt, std::nullopt, [&pushes](const QJsonObject&) { ++pushes; });
    QVERIFY(!service->isAccountBound());
    QCOMPARE(service->themeMode(), ThemeMode::light);
    service->setThemeMode(ThemeMode::system);
    QCOMPARE(store->values().value(keys::themeMode), u"system"_s);
    QCOMPARE(pushes, 0);
}

void TestSettingsService::forgetFallsBackToPersonalDefaults()
{
    auto store = storeWith({ { keys::appLanguage, u"de"_s }, { keys::themeMode, u"light"_s } });
    const auto service = loadFrom(store);
    // Set before the first binding, because the transcript language held at that moment is what
    // forgetting the account returns to.
    service->setTranscriptLanguage(TranscriptLanguage::english); // held when the defaults are first needed

    service->bindAccount(PreferenceCatalog::tryFrom(QJsonObject { { u"keys"_s, QJsonArray {} } }),
        QJsonObject { { u"app_language"_s, u"en"_s }, { u"transcript_language"_s, u"auto"_s },
            { u"summary_model"_s, u"m"_s } });
    QCOMPARE(service->transcriptLanguage(), TranscriptLanguage::automatic);
    QVERIFY(service->catalog());
    // Taken after binding, when the personal keys have already been dropped. The comparison below
    // therefore shows that forgetting neither writes nor restores anything locally.
    const auto before = store->values();

    // Connected just before forgetting, so the counts leave out the signals of the binding.
    QSignalSpy language(service.get(), &SettingsService::appLanguageChanged);
    QSignalSpy catalog(service.get(), &SettingsService::catalogChanged);
    service->forgetAccount();
    QVERIFY(!service->isAccountBound());
    // Language and theme return to the built-in defaults and not to the de and light that were
    // stored before binding. Only the transcript language returns to the value held then.
    QCOMPARE(service->appLanguage(), AppLanguage::system);
    QCOMPARE(service->themeMode(), ThemeMode::dark);
    QCOMPARE(service->transcriptLanguage(), TranscriptLanguage::english);
    QCOMPARE(service->summaryModel(), std::nullopt);
    QVERIFY(!service->catalog());
    QCOMPARE(catalog.count(), 1);
    QCOMPARE(language.count(), 1);
    QCOMPARE(store->values(), before);

    // The defaults stay those of the first binding.
    service->bindAccount(std::nullopt, QJsonObject { { u"transcript_language"_s, u"de"_s } });
    service->forgetAccount();
    QCOMPARE(service->transcriptLanguage(), TranscriptLanguage::english);
}

void TestSettingsService::scopeProvidesInstalledService()
{
    // Nothing may be installed at this point. The services of the earlier tests are gone with
    // their tests, and this test itself leaves the scope empty at the end.
    QCOMPARE(SettingsScope::maybeOf(), nullptr);
    QSignalSpy replaced(&SettingsScope::instance(), &SettingsScope::serviceReplaced);
    auto service = loadFrom(std::make_shared<InMemoryKeyValueStore>());
    SettingsScope::install(service.get());
    QCOMPARE(&SettingsScope::of(), service.get());
    // Installing the service that is already there must not raise the signal again, so the count
    // stays at one.
    SettingsScope::install(service.get()); // same service: no news
    QCOMPARE(replaced.count(), 1);

    service->setThemeMode(ThemeMode::light); // value changes are the service's own signals
    QCOMPARE(replaced.count(), 1);

    // The scope does not own the service. It notices its destruction, forgets the pointer and
    // announces the change with a null service, so users of the scope can let go of it.
    service.reset();
    QCOMPARE(SettingsScope::maybeOf(), nullptr);
    QCOMPARE(replaced.count(), 2);
    QCOMPARE(replaced.at(1).at(0).value<SettingsService*>(), nullptr);
}

// The settings need no window system, only an event loop for the timers of the late writes and the
// delayed push.
QTEST_GUILESS_MAIN(TestSettingsService)
#include "test_settings_service.moc"
