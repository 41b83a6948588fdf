// The shell's shared meeting and project lists against the appliance emulator over pinned TLS:
// an answer to an older load never overwrites a newer one, a failed load keeps the last good
// answer, and an account without content access asks for nothing.
#include "lists/shared_meeting_list.h"
#include "lists/shared_project_list.h"
#include "status/reachability.h"
#include "support/emulator.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using mebrix::lists::SharedMeetingList;
using mebrix::lists::SharedProjectList;
using mebrix::testing::Emulator;
using mebrix::transport::PinnedConnection;

// One emulator serves the whole run, and init() puts it back before each test. The tests start
// loads on real lists, wait for their signals and compare both the kept answer and the requests
// the emulator recorded.
class TestSharedLists : public QObject {
    Q_OBJECT

    Emulator m_emulator;

    // Usable once initTestCase() has started the emulator, which supplies the port, the
    // fingerprint and the user's token.
    PinnedConnection connection()
    {
        return { u"127.0.0.1"_s, m_emulator.port(), m_emulator.name(), m_emulator.fingerprint(),
            m_emulator.tokenFor(u"anna.schmidt"_s) };
    }

    // Counts the recorded requests with exactly this path, whatever their method, so a test should
    // know what was recorded since the last clearRecords().
    int requestsTo(const QString& path)
    {
        int n = 0;
        for (const QJsonValue& request : m_emulator.requests())
            n += request[u"path"_s].toString() == path ? 1 : 0;
        return n;
    }

    // Every connection the client opened has been closed (its answer was read to the end).
    bool allConnectionsClosed()
    {
        // An empty list also counts as closed, so this says something only after a request has
        // gone out.
        const QJsonArray connections
            = m_emulator.control("GET", u"/connections"_s).body[u"connections"_s].toArray();
        for (const QJsonValue& c : connections) {
            if (!c[u"closed"_s].toBool())
                return false;
        }
        return true;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error())); }

    void init()
    {
        m_emulator.reset();
        m_emulator.control("POST", u"/content/reset"_s, QJsonObject {});
        // The records are cleared after both resets, so the counts in a test start from zero.
        m_emulator.clearRecords();
        // Reachability is shared by the whole process, so it is reset to keep one test's failures
        // out of the next.
        mebrix::status::Reachability::instance().resetForTesting();
    }

    // Lets two loads of the same list overlap and makes the earlier one finish last. One loaded
    // signal and a total of 0 show that the second answer won.
    void anOlderAnswerNeverOverwritesANewerOne()
    {
        // The first load's answer (the real list) comes late; the second one answers at once
        // with an empty list.
        m_emulator.addFault({ { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/sessions"_s } } },
            { u"count"_s, 1 }, { u"delay"_s, QJsonObject { { u"headers"_s, 1.0 } } } });
        // Both faults match the same path and apply once: the first request uses up the delay, so
        // the second one meets this empty list.
        m_emulator.addFault({ { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/sessions"_s } } },
            { u"count"_s, 1 },
            { u"respond"_s,
                QJsonObject { { u"status"_s, 200 },
                    { u"json"_s, QJsonObject { { u"sessions"_s, QJsonArray {} }, { u"total"_s, 0 } } } } } });
        SharedMeetingList list(connection());
        QSignalSpy loaded(&list, &SharedMeetingList::loaded);
        list.reload();
        // The second load must wait until the first request is recorded. Otherwise the two could
        // arrive in either order and swap their faults.
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo(u"/api/v1/sessions"_s), 1, 15000);
        list.reload();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 15000);
        QVERIFY(list.page());
        QCOMPARE(list.page()->total, 0);
        // The late answer arrives and is dropped.
        QTRY_VERIFY_WITH_TIMEOUT(allConnectionsClosed(), 15000);
        // A closed connection says the answer was sent, not that the list has dealt with it. The
        // wait keeps the event loop running so that a wrong overwrite would show.
        QTest::qWait(200);
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(list.page()->total, 0);
        QVERIFY(list.page()->meetings.isEmpty());
        QVERIFY(!list.isLoading());
        // Loads are counted when they start, so the dropped one is included: two loads, one loaded
        // signal.
        QCOMPARE(list.loadCount(), 2);
    }

    void aFailedLoadKeepsTheLastAnswer_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("meetings") << u"/api/v1/sessions"_s;
        QTest::newRow("projects") << u"/api/v1/projects"_s;
    }

    void aFailedLoadKeepsTheLastAnswer()
    {
        QFETCH(QString, path);
        SharedMeetingList meetings(connection());
        SharedProjectList projects(connection());
        const bool ofMeetings = path.endsWith(u"sessions"_s);
        // The two list classes are driven through one test: the signals are looked up by name on a
        // QObject, and the small functions below choose the right object for the rest.
        QObject* list = ofMeetings ? static_cast<QObject*>(&meetings) : &projects;
        QSignalSpy loaded(list, SIGNAL(loaded()));
        QSignalSpy failed(list, SIGNAL(failed()));
        const auto reload = [&] { ofMeetings ? meetings.reload() : projects.reload(); };
        const auto size = [&] {
            // -1 stands for no answer yet, which must differ from 0, an answer with an empty list.
            return ofMeetings ? (meetings.page() ? int(meetings.page()->meetings.size()) : -1)
                              : (projects.projects() ? int(projects.projects()->size()) : -1);
        };
        const auto error = [&] { return ofMeetings ? meetings.error() : projects.error(); };
        reload();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 15000);
        const int first = size();
        // With an empty first answer, keeping it and losing it would look alike, so there must be
        // entries.
        QVERIFY(first > 0);
        QVERIFY(!error());

        // The failure applies once, so the reload after it reaches the real data again.
        m_emulator.addFault({ { u"match"_s, QJsonObject { { u"path"_s, path } } }, { u"count"_s, 1 },
            { u"respond"_s, QJsonObject { { u"status"_s, 500 }, { u"json"_s, QJsonObject {} } } } });
        reload();
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 15000);
        QCOMPARE(size(), first);
        QVERIFY(error());
        // A failed load must not report itself as loaded, so the count stays at the first success.
        QCOMPARE(loaded.size(), 1);

        // The next success clears the failure.
        reload();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 2, 15000);
        QVERIFY(!error());
        QCOMPARE(size(), first);
    }

    void withoutContentAccessNothingIsAsked()
    {
        SharedMeetingList meetings(connection());
        SharedProjectList projects(connection());
        QSignalSpy started(&meetings, &SharedMeetingList::loadingStarted);
        meetings.setContentAccess(false);
        projects.setContentAccess(false);
        meetings.reload();
        projects.reload();
        // Access was taken away before reload(), so the load must not even begin, and the loading
        // state must stay off.
        QCOMPARE(started.size(), 0);
        QVERIFY(!meetings.isLoading() && !projects.isLoading());
        // A list with access, made after these, is answered; had the first two asked, their
        // requests would have been recorded before its one.
        SharedProjectList other(connection());
        QSignalSpy otherLoaded(&other, &SharedProjectList::loaded);
        other.reload();
        QTRY_COMPARE_WITH_TIMEOUT(otherLoaded.size(), 1, 15000);
        QCOMPARE(requestsTo(u"/api/v1/sessions"_s), 0);
        // The one request is that of the third list. A second would have come from the list
        // without access.
        QCOMPARE(requestsTo(u"/api/v1/projects"_s), 1);
        QVERIFY(!meetings.page() && !projects.isLoaded());
    }

    void projectsAreFoundById()
    {
        SharedProjectList projects(connection());
        // Looking up an id before the first load must give nothing rather than fail on the missing
        // list.
        QVERIFY(!projects.find(u"anything"_s));
        QSignalSpy loaded(&projects, &SharedProjectList::loaded);
        projects.reload();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 15000);
        QVERIFY(!projects.projects()->isEmpty());
        // Taken as a copy, so it does not depend on the list keeping its storage unchanged.
        const mebrix::knowledge::Project first = projects.projects()->first();
        QCOMPARE(projects.find(first.id)->name, first.name);
        QVERIFY(!projects.find(first.id + u"-none"_s));
    }
};

QTEST_MAIN(TestSharedLists)
#include "test_shared_lists.moc"
