// With the session bus address leading nowhere (set by CTest), the secure storage must fail at
// once with TrustStoreUnavailableException: no hang, and no silent fallback to another store.
#include "support/coro_test.h"

#include "trust/create_trust_store.h"
#include "trust/secure_storage_adapter.h"
#include "trust/secure_trust_store.h"
#include "trust/trust_store_unavailable_exception.h"

#include <QCoreApplication>
#include <QTest>

using namespace mebrix::trust;
using mebrix::testing::run;
using namespace Qt::StringLiterals;

namespace {

// Calls the secure storage while no session bus can be reached and checks that each operation
// reports this by exception. unavailableMessage turns the expected exception into its message
// after comparing the hint with this exact text. The adapter is tested first by its messages, then
// the store from createTrustStore() by the exception type alone. Any result, even "nothing found",
// would be wrong here.
const QString linuxHint
    = u"Unter Linux braucht das einen laufenden Secret-Service (GNOME Keyring, KWallet). Auf den "
      u"anderen Plattformen ist das ein Fall fuer das Spike-Protokoll."_s;

// Runs `operation` and returns the message of the TrustStoreUnavailableException it must throw.
template <typename Operation> QString unavailableMessage(Operation operation)
{
    // Answers with text because QVERIFY cannot be used in a function that returns a value. "wrong
    // hint" and "no exception" fail the caller's check of the prefix and show up in its output.
    // Exceptions of other types pass through.
    try {
        run(operation());
    } catch (const TrustStoreUnavailableException& e) {
        if (e.hint() != linuxHint)
            return u"wrong hint: "_s + e.hint();
        return e.message();
    }
    return u"no exception"_s;
}

} // namespace

class TestTrustUnavailable : public QObject {
    Q_OBJECT

    SecureStorageAdapter m_storage { u"com.drovanta.mebrix.test-unavailable"_s };

private Q_SLOTS:
    void initTestCase()
    {
        // Without this guard a run by hand could reach the real keyring of the user. When it
        // fails, Qt runs none of the tests below.
        QVERIFY2(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains(u"/nonexistent/"_s),
            "run through CTest, which points the session bus address at nothing");
    }

    void everyOperationFailsWithItsVerb()
    {
        const QString prefix = u"Der sichere Speicher liess sich nicht "_s;
        const QString read = unavailableMessage([this] { return m_storage.read(u"pin.index.v1"_s); });
        qInfo("%s", qPrintable(read));
        QVERIFY2(read.startsWith(prefix + u"lesen: "_s), qPrintable(read));
        QVERIFY2(read.size() > (prefix + u"lesen: "_s).size(), "the platform's reason follows the verb");

        const QString write
            = unavailableMessage([this] { return m_storage.write(u"session.v1.box"_s, u"token"_s); });
        QVERIFY2(write.startsWith(prefix + u"schreiben: "_s), qPrintable(write));
        // The name "session.v1.box" does not contain "token", so the check still holds if the
        // message mentions the name.
        QVERIFY2(!write.contains(u"token"_s), "the value never appears in the message");

        const QString remove = unavailableMessage([this] { return m_storage.remove(u"session.v1.box"_s); });
        QVERIFY2(remove.startsWith(prefix + u"loeschen: "_s), qPrintable(remove));
    }

    void aFailedWriteLeavesNothingToRead()
    {
        QVERIFY_THROWS_EXCEPTION(TrustStoreUnavailableException, run(m_storage.write(u"k"_s, u"v"_s)));
        // A value or nullopt here would mean that the write had ended up in some other store, or
        // that the failure was hidden.
        QVERIFY_THROWS_EXCEPTION(TrustStoreUnavailableException, run(m_storage.read(u"k"_s)));
    }

    void theTrustStorePassesTheFailureOn()
    {
        // The production store, so that it is known to sit on the secure storage and nothing else.
        const std::shared_ptr<TrustStore> store = createTrustStore();
        QVERIFY_THROWS_EXCEPTION(TrustStoreUnavailableException, run(store->pinFor(u"box"_s)));
        QVERIFY_THROWS_EXCEPTION(TrustStoreUnavailableException, run(store->allPins()));
        // Sessions and endpoints that cannot be read count as absent, but a storage that cannot be
        // reached must not be treated the same way.
        QVERIFY_THROWS_EXCEPTION(TrustStoreUnavailableException, run(store->sessionFor(u"box"_s)));
        QVERIFY_THROWS_EXCEPTION(TrustStoreUnavailableException, run(store->lastEndpoint()));
        QVERIFY_THROWS_EXCEPTION(TrustStoreUnavailableException,
            run(store->saveSession({ u"box"_s, u"t"_s, u"u"_s, std::nullopt })));
        QVERIFY_THROWS_EXCEPTION(TrustStoreUnavailableException, run(store->forget(u"box"_s)));
    }
};

QTEST_GUILESS_MAIN(TestTrustUnavailable)
#include "test_trust_unavailable.moc"
