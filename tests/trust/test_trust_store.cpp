// The trust store's logic over an in-memory key-value store (the Secret Service itself is covered
// by test_trust_secret_service).
#include "support/coro_test.h"

#include "settings/key_value_store.h"
#include "trust/secure_trust_store.h"
#include "trust/storage_keys.h"
#include "trust/trust_store_corrupted_exception.h"

#include <QTest>

using namespace mebrix::trust;
using mebrix::settings::InMemoryKeyValueStore;
using mebrix::testing::run;
using namespace Qt::StringLiterals;

namespace {

// Checks what SecureTrustStore writes, repairs and refuses, with a plain map in place of the
// keyring. Each device has its own pin and session record, one index text lists the pinned
// identities line by line, and one record holds the last endpoint. The tests act through the store
// and look at the raw text behind it, or plant raw text and see what the store makes of it.
// Unreadable pins must raise an exception when looked up, while unreadable sessions and endpoints
// count as absent.
PinnedAppliance pinOf(const QString& identity, QChar digit = u'A')
{
    return { identity, QString(64, digit), identity.toUpper(),
        QDateTime::fromMSecsSinceEpoch(1714557600000, Qt::UTC), std::nullopt };
}

QStringList identitiesOf(const QList<PinnedAppliance>& pins)
{
    QStringList identities;
    for (const PinnedAppliance& pin : pins)
        identities.append(pin.identity);
    return identities;
}

} // namespace

// The store and the test share one storage object, so the test sees the exact text the store has
// written. Methods of the store are coroutines, and run() waits for their result.
class TestTrustStore : public QObject {
    Q_OBJECT

    std::shared_ptr<InMemoryKeyValueStore> m_storage;
    std::unique_ptr<SecureTrustStore> m_store;

    // nullopt means that the key does not exist. A key with an empty value gives an empty string
    // instead, and several tests depend on that difference.
    std::optional<QString> stored(const QString& key) const
    {
        const auto it = m_storage->values().constFind(key);
        return it == m_storage->values().constEnd() ? std::nullopt : std::optional(*it);
    }
    // Goes past the store: nothing is checked and the index is not updated. That is how the tests
    // produce damaged records and an index that disagrees with the pins.
    void put(const QString& key, const QString& value) { run(m_storage->write(key, value)); }

private Q_SLOTS:
    // Qt calls this before each test function and each data row, so no entry survives from one
    // case to the next.
    void init()
    {
        m_storage = std::make_shared<InMemoryKeyValueStore>();
        m_store = std::make_unique<SecureTrustStore>(m_storage);
    }

    void pinsAreStoredUnderEncodedKeysAndIndexed()
    {
        const PinnedAppliance pin = pinOf(u"Büro 2/3"_s);
        run(m_store->pin(pin));
        // The key carries the identity percent-encoded as UTF-8: ü becomes %C3%BC, the blank %20
        // and the slash %2F. The index below keeps the identity as it is.
        QCOMPARE(stored(u"pin.v1.B%C3%BCro%202%2F3"_s), std::optional(pin.toJson()));
        QCOMPARE(stored(pinIndexKey()), std::optional(u"Büro 2/3"_s));
        QCOMPARE(run(m_store->pinFor(pin.identity)), std::optional(pin));
        QCOMPARE(run(m_store->pinFor(u"other"_s)), std::nullopt);
    }

    void indexKeepsOrderWithoutDuplicates()
    {
        run(m_store->pin(pinOf(u"a"_s)));
        run(m_store->pin(pinOf(u"b"_s)));
        // Pinning "a" again replaces its record but keeps its place: a, b, a, c leaves "a\nb\nc",
        // and the first pin now has the fingerprint of B digits.
        run(m_store->pin(pinOf(u"a"_s, u'B')));
        run(m_store->pin(pinOf(u"c"_s)));
        QCOMPARE(stored(pinIndexKey()), std::optional(u"a\nb\nc"_s));
        const QList<PinnedAppliance> pins = run(m_store->allPins());
        QCOMPARE(identitiesOf(pins), (QStringList { u"a"_s, u"b"_s, u"c"_s }));
        QCOMPARE(pins.first().fingerprint, QString(64, u'B'));
    }

    void removingFromTheIndex()
    {
        run(m_store->pin(pinOf(u"a"_s)));
        run(m_store->pin(pinOf(u"b"_s)));
        run(m_store->forget(u"a"_s));
        QCOMPARE(stored(pinIndexKey()), std::optional(u"b"_s));
        QCOMPARE(stored(pinKey(u"a"_s)), std::nullopt);

        // Forgetting an unknown identity is no error and leaves the index as it was.
        run(m_store->forget(u"not-there"_s));
        QCOMPARE(stored(pinIndexKey()), std::optional(u"b"_s));

        // The last one leaves no empty index behind.
        run(m_store->forget(u"b"_s));
        QVERIFY(!m_storage->values().contains(pinIndexKey()));
        QVERIFY(run(m_store->allPins()).isEmpty());
    }

    void readsAMessyIndex_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QStringList>("identities");
        // Cut at the line feeds this is "  a ", "", "\tb\r", "" and "c". Blanks, tabs and the CR
        // go from the ends, empty lines are dropped, and a, b, c remain.
        QTest::newRow("blanks, empty lines, CR")
            << u"  a \n\n\tb\r\n\nc"_s << QStringList { u"a"_s, u"b"_s, u"c"_s };
        QTest::newRow("repeats") << u"a\nb\na\nb"_s << QStringList { u"a"_s, u"b"_s };
        QTest::newRow("empty") << QString() << QStringList {};
        QTest::newRow("line feeds only") << u"\n\n"_s << QStringList {};
    }
    void readsAMessyIndex()
    {
        QFETCH(QString, index);
        QFETCH(QStringList, identities);
        // parseIndex is static and works on the text alone, so no storage is involved.
        QCOMPARE(SecureTrustStore::parseIndex(index), identities);
    }

    void allPinsSkipsUnreadableAndMissingPins()
    {
        run(m_store->pin(pinOf(u"a"_s)));
        run(m_store->pin(pinOf(u"c"_s)));
        // Four identities, two usable pins: "gone" has no record at all, and the record of
        // "broken" cannot be read.
        put(pinIndexKey(), u"a\ngone\nbroken\nc"_s);
        put(pinKey(u"broken"_s), u"{\"fp\":\"AB:CD\"}"_s);
        QCOMPARE(identitiesOf(run(m_store->allPins())), (QStringList { u"a"_s, u"c"_s }));
        // allPins reports, it does not repair: the entries stay.
        QCOMPARE(stored(pinIndexKey()), std::optional(u"a\ngone\nbroken\nc"_s));
    }

    void unreadablePinIsReportedNotSkipped_data()
    {
        QTest::addColumn<QString>("record");
        // 32 pairs joined by colons make 95 characters, while the store's own records hold the 64
        // digits without separators. The colons are not stripped on reading; the record counts as
        // unreadable.
        QTest::newRow("fp with colons")
            << uR"({"v":1,"identity":"box","fp":"%1","name":"Box","pinnedAt":"2024-05-01T10:00:00.000Z"})"_s
                   .arg(QStringList(32, u"AB"_s).join(u':'));
        QTest::newRow("not JSON") << u"{{"_s;
        QTest::newRow("bad date") << uR"({"v":1,"identity":"box","fp":"%1","pinnedAt":"morgen"})"_s.arg(
            QString(64, u'A'));
    }
    void unreadablePinIsReportedNotSkipped()
    {
        QFETCH(QString, record);
        put(pinKey(u"box"_s), record);
        try {
            // Returning nullopt here would make a damaged pin look like a device that was never
            // pinned. The exception names the identity itself, not the storage key.
            run(m_store->pinFor(u"box"_s));
            QFAIL("an unreadable pin must throw");
        } catch (const TrustStoreCorruptedException& e) {
            QCOMPARE(e.identity(), u"box"_s);
        }
    }

    void emptyPinRecordCountsAsAbsent()
    {
        // An empty value is the one damaged form that does not throw. The lookup must not enter
        // the identity into the index either, as there is no pin behind it.
        put(pinKey(u"box"_s), QString());
        QCOMPARE(run(m_store->pinFor(u"box"_s)), std::nullopt);
        QVERIFY(!m_storage->values().contains(pinIndexKey()));
    }

    void lookupRepairsAnIndexThatLacksThePin()
    {
        run(m_store->pin(pinOf(u"a"_s)));
        run(m_store->pin(pinOf(u"b"_s)));
        put(pinIndexKey(), u"a"_s);
        // allPins goes by the index and so misses "b", although its record is there. pinFor finds
        // the record by its key and appends the identity, which turns "a" into "a\nb".
        QCOMPARE(identitiesOf(run(m_store->allPins())), QStringList { u"a"_s });
        QVERIFY(run(m_store->pinFor(u"b"_s)));
        QCOMPARE(stored(pinIndexKey()), std::optional(u"a\nb"_s));

        // A corrupted index text is just identities without pins.
        put(pinIndexKey(), u"\u0000\u0001{garbage]"_s);
        QVERIFY(run(m_store->allPins()).isEmpty());
        QVERIFY(run(m_store->pinFor(u"a"_s)));
        // The garbage holds no line feed and therefore counts as one identity. The repair only
        // appends to it and does not clean up, so no entry that might still matter is lost.
        QCOMPARE(stored(pinIndexKey()), std::optional(u"\u0000\u0001{garbage]\na"_s));
    }

    void identitiesTheIndexCannotHoldStayOutOfIt_data()
    {
        QTest::addColumn<QString>("identity");
        // None of these would survive being read back: "a\nb" would become the two entries a and
        // b, while " a" and "a\t" would both become a.
        QTest::newRow("line feed") << u"a\nb"_s;
        QTest::newRow("leading blank") << u" a"_s;
        QTest::newRow("trailing tab") << u"a\t"_s;
    }
    void identitiesTheIndexCannotHoldStayOutOfIt()
    {
        QFETCH(QString, identity);
        run(m_store->pin(pinOf(u"a"_s)));
        run(m_store->pin(pinOf(identity)));
        // Looking it up again and again must not grow the index with fragments of it.
        QVERIFY(run(m_store->pinFor(identity)));
        QVERIFY(run(m_store->pinFor(identity)));
        QCOMPARE(stored(pinIndexKey()), std::optional(u"a"_s));
        // Such a pin can be found by its exact identity but is not listed.
        QCOMPARE(identitiesOf(run(m_store->allPins())), QStringList { u"a"_s });
        // The index must still hold "a" afterwards: forgetting " a" must not take the entry of the
        // similar identity with it.
        run(m_store->forget(identity));
        QCOMPARE(run(m_store->pinFor(identity)), std::nullopt);
        QCOMPARE(stored(pinIndexKey()), std::optional(u"a"_s));
    }

    void sessionsRoundTripAndUnreadableOnesAreAbsent()
    {
        const DeviceSession session { u"Box 1"_s, u"secret-token"_s, u"anna"_s,
            QDateTime::fromMSecsSinceEpoch(1714557600123, Qt::UTC) };
        run(m_store->saveSession(session));
        QCOMPARE(stored(u"session.v1.Box%201"_s), std::optional(session.toJson()));
        QCOMPARE(run(m_store->sessionFor(u"Box 1"_s)), std::optional(session));

        // Valid JSON without a token is no usable session. Unlike a pin it is reported as absent,
        // without an exception, and so is the empty value below.
        put(sessionKey(u"Box 1"_s), u"{\"identity\":\"Box 1\"}"_s);
        QCOMPARE(run(m_store->sessionFor(u"Box 1"_s)), std::nullopt);
        put(sessionKey(u"Box 1"_s), QString());
        QCOMPARE(run(m_store->sessionFor(u"Box 1"_s)), std::nullopt);

        run(m_store->saveSession(session));
        run(m_store->forgetSession(u"Box 1"_s));
        QVERIFY(!m_storage->values().contains(sessionKey(u"Box 1"_s)));
        QCOMPARE(run(m_store->sessionFor(u"Box 1"_s)), std::nullopt);
    }

    void lastEndpointRoundTripsAndUnreadableIsAbsent()
    {
        QCOMPARE(run(m_store->lastEndpoint()), std::nullopt);
        const KnownEndpoint endpoint { u"box"_s, u"Box"_s, u"192.0.2.7"_s, 8443, u"box.local"_s };
        run(m_store->rememberEndpoint(endpoint));
        QCOMPARE(stored(lastEndpointKey()), std::optional(endpoint.toJson()));
        QCOMPARE(run(m_store->lastEndpoint()), std::optional(endpoint));
        // Readable JSON, but with port 0 it is not accepted as an endpoint and counts as absent.
        put(lastEndpointKey(), uR"({"identity":"box","host":"h","port":0})"_s);
        QCOMPARE(run(m_store->lastEndpoint()), std::nullopt);
    }

    void forgetDropsEverythingOfThatDevice()
    {
        run(m_store->pin(pinOf(u"box"_s)));
        run(m_store->pin(pinOf(u"other"_s)));
        run(m_store->saveSession({ u"box"_s, u"t1"_s, u"anna"_s, std::nullopt }));
        run(m_store->saveSession({ u"other"_s, u"t2"_s, u"ben"_s, std::nullopt }));
        run(m_store->rememberEndpoint({ u"box"_s, u"Box"_s, u"h"_s, 443, std::nullopt }));

        // The last endpoint belongs to "box", so forgetting "other" must leave it alone, along
        // with the session of "box".
        run(m_store->forget(u"other"_s));
        QVERIFY(run(m_store->lastEndpoint()));
        QVERIFY(run(m_store->sessionFor(u"box"_s)));

        run(m_store->forget(u"box"_s));
        QCOMPARE(run(m_store->lastEndpoint()), std::nullopt);
        // With both devices forgotten the whole map is empty: pins, sessions, endpoint and index
        // are gone.
        QVERIFY(m_storage->values().isEmpty());
    }

    void forgetLeavesAnUnreadableLastEndpoint()
    {
        run(m_store->pin(pinOf(u"box"_s)));
        put(lastEndpointKey(), u"kaputt"_s);
        run(m_store->forget(u"box"_s));
        // The text does not tell whose endpoint it is, so forget() leaves it. The raw value is
        // compared because lastEndpoint() would give nullopt whether it was kept or removed.
        QCOMPARE(stored(lastEndpointKey()), std::optional(u"kaputt"_s));
    }

    void forgetClearsACorruptedPin()
    {
        put(pinKey(u"box"_s), u"kaputt"_s);
        put(pinIndexKey(), u"box"_s);
        QVERIFY_THROWS_EXCEPTION(TrustStoreCorruptedException, run(m_store->pinFor(u"box"_s)));
        // forget() must work without a readable pin, as it is the way out of the state in which
        // pinFor keeps throwing.
        run(m_store->forget(u"box"_s));
        QCOMPARE(run(m_store->pinFor(u"box"_s)), std::nullopt);
        QVERIFY(m_storage->values().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTrustStore)
#include "test_trust_store.moc"
