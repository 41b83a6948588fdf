/*
 * Checks the settings store on real files: values survive closing and reopening, unusable paths
 * make open() throw, and a write that cannot reach the disk reports its failure. The store's calls
 * are coroutines, so the tests block on each with QCoro::waitFor, except where a failure is
 * expected and failureOf() takes over. The same unusable paths are also given to SettingsService,
 * which must then start with defaults. The tests share one temporary folder and use different
 * names in it, so they do not disturb each other.
 */
#include "settings/preferences_store.h"
#include "settings/settings_service.h"
#include "settings/settings_store_exception.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace mebrix::settings;
using namespace Qt::StringLiterals;

namespace {

// QCoro::waitFor does not hand a task's exception on (it would wait forever): catch it here.
std::exception_ptr failureOf(QCoro::Task<> task)
{
    std::exception_ptr failure;
    // The wrapping coroutine is called at once and waited for here, so its references to the
    // locals stay valid until it ends.
    QCoro::waitFor([&]() -> QCoro::Task<> {
        try {
            co_await task;
        } catch (...) {
            failure = std::current_exception();
        }
    }());
    // Null when the task finished without throwing, which the caller has to check before
    // rethrowing.
    return failure;
}

} // namespace

// Real settings files in a temporary folder: the platform store here is QSettings' INI backend.
class TestPreferencesStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void valuesSurviveReopening();
    void platformLocationFollowsUserConfigFolder();
    void unusableFileFailsToOpen_data();
    void unusableFileFailsToOpen();
    void failedFlushIsReported();
    void serviceOverRealFile();

private:
    // Stands in for the user's configuration folder and is kept apart from the files that tests
    // open by explicit path.
    QTemporaryDir m_home;
    QTemporaryDir m_dir;
};

void TestPreferencesStore::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_dir.isValid());
    // Before any QSettings use: the platform location must land here, not in the real home.
    qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
}

void TestPreferencesStore::valuesSurviveReopening()
{
    // The inner block ends the first store's life before the file is opened again, so the values
    // below come from the disk and not from the object that wrote them.
    const QString path = m_dir.filePath(u"roundtrip/settings.ini"_s); // the folder is created
    {
        const auto store = PreferencesStore::open(path);
        // Line breaks, a comma and an umlaut have a meaning of their own or need escaping in an
        // INI file, so this value shows that nothing is lost or split into a list.
        QCoro::waitFor(store->write(u"mebrix.settings.avatarPromptSeen"_s, u"anna\nbjörn, jr.\n"_s));
        QCoro::waitFor(store->write(u"mebrix.settings.themeMode"_s, u"light"_s));
        QCoro::waitFor(store->write(u"mebrix.settings.sidebarWidth"_s, u"300"_s));
        QCoro::waitFor(store->remove(u"mebrix.settings.sidebarWidth"_s));
    }
    QVERIFY(QFile::exists(path));
    const auto reopened = PreferencesStore::open(path);
    QCOMPARE(QCoro::waitFor(reopened->read(u"mebrix.settings.avatarPromptSeen"_s)),
        std::optional<QString>(u"anna\nbjörn, jr.\n"_s));
    QCOMPARE(
        QCoro::waitFor(reopened->read(u"mebrix.settings.themeMode"_s)), std::optional<QString>(u"light"_s));
    // A removed key and a key that was never written read the same: no value, not an empty text.
    QCOMPARE(QCoro::waitFor(reopened->read(u"mebrix.settings.sidebarWidth"_s)), std::nullopt);
    QCOMPARE(QCoro::waitFor(reopened->read(u"mebrix.settings.never"_s)), std::nullopt);
}

void TestPreferencesStore::platformLocationFollowsUserConfigFolder()
{
    const auto store = PreferencesStore::open();
    QVERIFY2(store->location().startsWith(m_home.path()), qPrintable(store->location()));
    QCoro::waitFor(store->write(u"mebrix.settings.meetingSort"_s, u"oldest"_s));
    QVERIFY(QFile::exists(store->location()));
}

// Prepares three paths that fail for different reasons: the target is a folder, its parent is a
// file so that no folder can be created, and the content cannot be parsed.
void TestPreferencesStore::unusableFileFailsToOpen_data()
{
    QTest::addColumn<QString>("path");

    const QString folder = m_dir.filePath(u"a-folder"_s);
    QVERIFY(QDir().mkpath(folder));
    QTest::newRow("path is a folder") << folder;

    const QString file = m_dir.filePath(u"plain-file"_s);
    QFile plain(file);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("x");
    plain.close();
    QTest::newRow("parent is a file") << file + u"/settings.ini"_s;

    const QString broken = m_dir.filePath(u"broken.ini"_s);
    QFile garbage(broken);
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write("[General\n\x01\x02=\xff\xfe\n[[[\n");
    garbage.close();
    QTest::newRow("malformed file") << broken;
}

void TestPreferencesStore::unusableFileFailsToOpen()
{
    QFETCH(QString, path);
    QVERIFY_THROWS_EXCEPTION(SettingsStoreException, PreferencesStore::open(path));

    // Start-up then runs on in-memory settings: defaults, changes kept for the run only.
    const auto service = QCoro::waitFor(SettingsService::loadPersistentOrInMemory(path));
    QVERIFY(service);
    QCOMPARE(service->themeMode(), ThemeMode::dark);
    service->setThemeMode(ThemeMode::light);
    QCOMPARE(service->themeMode(), ThemeMode::light);
}

void TestPreferencesStore::failedFlushIsReported()
{
    const QString folder = m_dir.filePath(u"vanishing"_s);
    const QString path = folder + u"/settings.ini"_s;
    const auto store = PreferencesStore::open(path);
    // This first write succeeds, so the later failure comes from the changed folder and not from a
    // bad path.
    QCoro::waitFor(store->write(u"mebrix.settings.themeMode"_s, u"light"_s));

    // The folder is replaced by a file: the next flush cannot write.
    QVERIFY(QDir(folder).removeRecursively());
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Taken through failureOf(), since waiting directly on a task that throws would not return.
    const std::exception_ptr failure = failureOf(store->write(u"mebrix.settings.themeMode"_s, u"dark"_s));
    QVERIFY(failure);
    QVERIFY_THROWS_EXCEPTION(SettingsStoreException, std::rethrow_exception(failure));
}

void TestPreferencesStore::serviceOverRealFile()
{
    const QString path = m_dir.filePath(u"service.ini"_s);
    {
        const auto service = QCoro::waitFor(SettingsService::loadPersistentOrInMemory(path));
        // The service stores the width rounded to a whole number, so 250.6 is written as 251 and
        // comes back as 251.0.
        service->setSidebarWidth(250.6);
        service->setAppLanguage(AppLanguage::english);
        service->markAvatarPromptSeen(u"anna"_s);
        service->markAvatarPromptSeen(u"ben"_s);
    }
    // Opens the store directly and without the in-memory fallback, so an unusable file would throw
    // here instead of quietly giving defaults.
    const auto service = QCoro::waitFor(SettingsService::load(PreferencesStore::open(path)));
    QCOMPARE(service->sidebarWidth(), 251.0);
    QCOMPARE(service->appLanguage(), AppLanguage::english);
    QVERIFY(service->hasSeenAvatarPrompt(u"ben"_s));
}

QTEST_GUILESS_MAIN(TestPreferencesStore)
#include "test_preferences_store.moc"
