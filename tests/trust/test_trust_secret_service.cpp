// The secure storage adapter against a real Secret Service (scripts/with-test-services starts a
// private D-Bus session with an unlocked gnome-keyring). Entries go under a service name of
// this test run and are removed again at the end.
#include "support/coro_test.h"

#include "trust/secure_storage_adapter.h"
#include "trust/secure_trust_store.h"
#include "trust/storage_keys.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

using namespace mebrix::trust;
using mebrix::testing::run;
using namespace Qt::StringLiterals;

// Sends values through SecureStorageAdapter into a running Secret Service and reads them back
// through fresh adapters, so that what comes back has left the object that wrote it. initTestCase
// builds the service name that the test adapters use and skips the run without a session bus.
// Tests pass the names they leave behind through key(), and cleanupTestCase removes what was
// collected there. The last test puts SecureTrustStore on top and follows a pin, a session and an
// endpoint until forget() has dropped them.
class TestTrustSecretService : public QObject {
    Q_OBJECT

    QString m_service;
    // Names to remove at the end. A repeated or already removed name does no harm, since removing
    // a missing entry is expected to be quiet.
    QStringList m_keys;

    QString key(const QString& name)
    {
        m_keys.append(name);
        return name;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A bus counts as present if its address is set or the usual socket exists in the runtime
        // directory. This does not show that a Secret Service answers on it; the tests would then
        // fail, not skip.
        const bool sessionBus = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
            || QFile::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + u"/bus"_s);
        if (!sessionBus)
            QSKIP(
                "No D-Bus session bus at all: run through scripts/with-test-services for a Secret Service.");
        // The process id keeps parallel runs apart: process 4711 works under
        // "com.drovanta.mebrix.test-4711".
        m_service = u"com.drovanta.mebrix.test-%1"_s.arg(QCoreApplication::applicationPid());
    }

    void cleanupTestCase()
    {
        SecureStorageAdapter storage(m_service);
        // After a skip the list is empty and the loop touches no storage.
        for (const QString& name : std::as_const(m_keys))
            run(storage.remove(name));
    }

    void aSecondAdapterReadsWhatTheFirstWrote()
    {
        // Quotes, umlauts, a character outside the BMP, an escaped line feed and 2000 more
        // characters: a wrong encoding or a cut at some length would show up here.
        const QString value
            = u"{\"v\":1,\"token\":\"geheim-äöü-🎙\",\"line\":\"a\\nb\"}"_s + QString(2000, u'x');
        SecureStorageAdapter writer(m_service);
        // key() runs before the write starts, so the entry is cleaned up even if the write throws.
        // The percent signs are part of the name and must reach the service unchanged.
        run(writer.write(key(u"session.v1.B%C3%BCro"_s), value));

        SecureStorageAdapter reader(m_service);
        QCOMPARE(run(reader.read(u"session.v1.B%C3%BCro"_s)), std::optional(value));

        run(writer.write(u"session.v1.B%C3%BCro"_s, u"neu"_s));
        QCOMPARE(run(reader.read(u"session.v1.B%C3%BCro"_s)), std::optional(u"neu"_s));
    }

    void missingEntriesReadAsNoneAndRemoveQuietly()
    {
        SecureStorageAdapter storage(m_service);
        QCOMPARE(run(storage.read(u"pin.v1.never-written"_s)), std::nullopt);
        run(storage.remove(u"pin.v1.never-written"_s));

        run(storage.write(key(u"pin.v1.short-lived"_s), u"x"_s));
        run(storage.remove(u"pin.v1.short-lived"_s));
        QCOMPARE(run(storage.read(u"pin.v1.short-lived"_s)), std::nullopt);
    }

    void emptyValuesStayEmpty()
    {
        SecureStorageAdapter storage(m_service);
        run(storage.write(key(u"pin.index.v1"_s), QString()));
        const std::optional<QString> value = run(storage.read(u"pin.index.v1"_s));
        // Either form reads as "no index" in the trust store.
        QVERIFY(!value || value->isEmpty());
    }

    void servicesAreKeptApart()
    {
        SecureStorageAdapter ours(m_service);
        SecureStorageAdapter theirs(m_service + u".other"_s);
        run(ours.write(key(u"endpoint.v1.last"_s), u"ours"_s));
        // Nothing is written under the ".other" service, so cleaning up m_service alone is enough.
        QCOMPARE(run(theirs.read(u"endpoint.v1.last"_s)), std::nullopt);
    }

    void operationsInFlightTogether()
    {
        SecureStorageAdapter storage(m_service);
        std::vector<QCoro::Task<>> writes;
        for (int i = 0; i < 5; ++i)
            writes.push_back(storage.write(key(u"parallel.%1"_s.arg(i)), u"value %1"_s.arg(i)));
        // A QCoro task starts when it is called, so all five writes are under way before the first
        // wait. Tasks can only be moved, hence std::move.
        for (QCoro::Task<>& write : writes)
            run(std::move(write));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(run(storage.read(u"parallel.%1"_s.arg(i))), std::optional(u"value %1"_s.arg(i)));
    }

    void trustStoreOnTheSecretService()
    {
        const QString identity = u"Büro 2/3"_s;
        // The store derives these names itself from the identity, so they are only registered here
        // and the results are dropped.
        key(pinKey(identity));
        key(sessionKey(identity));
        key(pinIndexKey());
        key(lastEndpointKey());

        auto store = std::make_unique<SecureTrustStore>(std::make_shared<SecureStorageAdapter>(m_service));
        const PinnedAppliance pin { identity, QString(64, u'F'), u"Büro"_s,
            QDateTime::fromMSecsSinceEpoch(1714557600123, Qt::UTC), u"box.local"_s };
        // Started, then the store is dropped: the pending steps keep their storage.
        QCoro::Task<> pending = store->pin(pin);
        // A step that still reached for the store after its first suspension would now use a
        // destroyed object.
        store.reset();
        run(std::move(pending));

        SecureTrustStore again(std::make_shared<SecureStorageAdapter>(m_service));
        QCOMPARE(run(again.pinFor(identity)), std::optional(pin));
        QCOMPARE(run(again.allPins()), QList<PinnedAppliance> { pin });
        const DeviceSession session { identity, u"token"_s, u"anna"_s, std::nullopt };
        run(again.saveSession(session));
        // Same identity as the pin, because forget() drops the last endpoint only if it belongs to
        // the forgotten device.
        run(again.rememberEndpoint({ identity, u"Büro"_s, u"192.0.2.7"_s, 8443, std::nullopt }));
        QCOMPARE(run(again.sessionFor(identity)), std::optional(session));

        run(again.forget(identity));
        // Read without the store, which would also report an empty or unreadable session as
        // absent.
        SecureStorageAdapter raw(m_service);
        for (const QString& name :
            { pinKey(identity), sessionKey(identity), pinIndexKey(), lastEndpointKey() })
            QCOMPARE(run(raw.read(name)), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestTrustSecretService)
#include "test_trust_secret_service.moc"
