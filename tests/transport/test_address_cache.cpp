// Resolved addresses for the whole process: literals pass through, names are looked up once.
#include "transport/address_cache.h"

#include <QTest>

using namespace Qt::StringLiterals;
using mebrix::transport::AddressCache;

// Drives the process-wide AddressCache through resolveNow, which turns its callback-based
// resolve() into a blocking call, then checks with cached() whether an entry was left behind.
class TestAddressCache : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void literalsPassThrough_data();
    void literalsPassThrough();
    void namesAreCachedAndForgotten();
};

namespace {

QString resolveNow(const QString& host)
{
    QObject context;
    std::optional<QString> result;
    AddressCache::instance().resolve(host, &context, [&](QString address) { result = address; });
    // The macro returns from its enclosing function on timeout, which a function returning QString
    // cannot do, so it sits in a void lambda. After a timeout the code goes on to "(none)".
    [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000); }();
    return result.value_or(u"(none)"_s);
}

} // namespace

void TestAddressCache::literalsPassThrough_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("address");
    QTest::newRow("IPv4") << u"192.168.1.20"_s << u"192.168.1.20"_s;
    QTest::newRow("IPv6") << u"fe80::1"_s << u"fe80::1"_s;
    QTest::newRow("IPv6 in brackets") << u"[::1]"_s << u"::1"_s;
}

void TestAddressCache::literalsPassThrough()
{
    QFETCH(QString, host);
    QFETCH(QString, address);
    QCOMPARE(resolveNow(host), address);
    // Looked up under the spelling that was passed in, so "[::1]" is checked with its brackets.
    QVERIFY(!AddressCache::instance().cached(host));
}

void TestAddressCache::namesAreCachedAndForgotten()
{
    AddressCache& cache = AddressCache::instance();
    // The instance is shared across tests, so an older entry could otherwise answer the lookup.
    cache.clear();
    const QString address = resolveNow(u"localhost"_s);
    QVERIFY2(address == u"127.0.0.1"_s || address == u"::1"_s, qPrintable(address));
    QCOMPARE(cache.cached(u"localhost"_s).value_or(QString()), address);
    cache.forget(u"localhost"_s);
    QVERIFY(!cache.cached(u"localhost"_s));
}

QTEST_GUILESS_MAIN(TestAddressCache)
#include "test_address_cache.moc"
