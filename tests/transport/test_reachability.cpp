// The app-wide reachable flag: two failures in a row flip it, one success restores it, and the
// knock runs on its 10-second timer only while unreachable.
#include "status/reachability.h"

#include <QSignalSpy>
#include <QTest>

using namespace mebrix::status;

// Feeds status codes or plain failure and success calls into a Reachability object and reads back
// its flag, its failure count, its signal and its retry state. No network is involved. Each test
// builds its own objects, so no count carries over from one to the next.
class TestReachability : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void statuses_data();
    void statuses();
    void oneFailureThenSuccessNeverFlips();
    void knockRunsWhileUnreachable();
    void propertyNotifies();
};

void TestReachability::statuses_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("countsAsFailure");
    for (int s : { 502, 503, 504 })
        QTest::addRow("%d", s) << s << true;
    // Server errors outside 502 to 504 count as an answer: two reports of 500 leave the count at
    // 0.
    for (int s : { 200, 401, 404, 500, 501, 505 })
        QTest::addRow("%d", s) << s << false;
}

void TestReachability::statuses()
{
    QFETCH(int, status);
    QFETCH(bool, countsAsFailure);
    Reachability r;
    r.reportStatus(status);
    // One 503 alone would leave the flag true, so the second report is what tells the two kinds of
    // row apart.
    r.reportStatus(status);
    QCOMPARE(r.reachable(), !countsAsFailure);
    QCOMPARE(r.consecutiveFailures(), countsAsFailure ? 2 : 0);
}

void TestReachability::oneFailureThenSuccessNeverFlips()
{
    Reachability r;
    QSignalSpy changed(&r, &Reachability::reachableChanged);
    r.failure();
    r.success();
    r.failure();
    QVERIFY(r.reachable());
    QCOMPARE(changed.count(), 0);
}

void TestReachability::knockRunsWhileUnreachable()
{
    Reachability r;
    QCOMPARE(Reachability::kKnockInterval, std::chrono::milliseconds(10000));
    // At the default interval three knocks would take 30 seconds, longer than the 5 seconds
    // QTRY_VERIFY waits.
    r.setKnockInterval(std::chrono::milliseconds(20));
    int knocks = 0;
    r.setKnockRoutine([&] { ++knocks; });
    r.failure();
    QVERIFY(!r.retrying());
    r.failure();
    QVERIFY(!r.reachable());
    QVERIFY(r.retrying());
    QTRY_VERIFY(knocks >= 3); // periodic, not once
    r.success(); // a successful knock ends it
    QVERIFY(r.reachable());
    QVERIFY(!r.retrying());
    r.failure();
    r.failure();
    QVERIFY(r.retrying());
    r.clearKnockRoutine(); // the shell closed
    QVERIFY(!r.retrying());

    // Without a knock routine the state flips but nothing retries.
    Reachability plain;
    plain.failure();
    plain.failure();
    QVERIFY(!plain.reachable());
    QVERIFY(!plain.retrying());
}

void TestReachability::propertyNotifies()
{
    Reachability r;
    QSignalSpy changed(&r, &Reachability::reachableChanged);
    r.reportStatus(503);
    r.reportStatus(504);
    // 503 and 504 add up to one row of failures, and the signal comes with the change, not with
    // each report.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), false);
    QCOMPARE(r.property("reachable").toBool(), false);
    r.reportStatus(404);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(r.property("reachable").toBool(), true);
}

// The guiless main runs a QCoreApplication: timers get their event loop and no display is needed.
QTEST_GUILESS_MAIN(TestReachability)
#include "test_reachability.moc"
