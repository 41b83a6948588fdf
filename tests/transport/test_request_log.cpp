// The request log: line format, query values never logged, restart above 100000 bytes, and the
// log switching itself off when the disk fails.
#include "transport/io_request_log.h"
#include "transport/request_log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix::transport;

// Checks the text of log lines and then the way they reach the disk. The line functions are called
// directly and compared with exact strings, while IoRequestLog writes into temporary folders and
// its file is read back. Writing finishes later than the call, so the tests that read the file
// first let the event loop run until flushing() is false. path() has no value until a write has
// worked, which is also how a failed log is recognised.
class TestRequestLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sanitize_data();
    void sanitize();
    void lineFormat();
    void writesToAppDataFolder();
    void restartsAboveLimit();
    void disablesItselfOnFailure();
    void linesDuringFlushGoIntoNextPass();
};

void TestRequestLog::sanitize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("logged");
    QTest::newRow("no query") << u"/api/v1/sessions"_s << u"/api/v1/sessions"_s;
    // Names keep their order and lose everything from the equals sign on.
    QTest::newRow("audit") << u"/api/v1/admin/audit?limit=50&offset=0"_s
                           << u"/api/v1/admin/audit?limit&offset"_s;
    QTest::newRow("token value") << u"/api/v1/recording/ws?token=s3cret"_s << u"/api/v1/recording/ws?token"_s;
    QTest::newRow("empty query") << u"/x?"_s << u"/x"_s;
    // Empty items between separators disappear together with their ampersands, so only the a is
    // left.
    QTest::newRow("empty items") << u"/x?&&a=1&"_s << u"/x?a"_s;
    // The first equals sign ends the name: b=2=3 is logged as b, without any part of 2=3.
    QTest::newRow("flag without value") << u"/x?flag&b=2=3"_s << u"/x?flag&b"_s;
    // A value without a name must not be mistaken for a name. As nothing is left of the query, the
    // question mark goes too.
    QTest::newRow("value without name") << u"/x?=secret"_s << u"/x"_s;
}

void TestRequestLog::sanitize()
{
    QFETCH(QString, path);
    QFETCH(QString, logged);
    QCOMPARE(sanitizeLogPath(path), logged);
}

void TestRequestLog::lineFormat()
{
    // Single digits such as 9 and 7 show the zero padding. The line gives the clock reading as it
    // is, without zone or offset.
    const QDateTime at(QDate(2025, 3, 5), QTime(9, 7, 12, 345));
    QCOMPARE(
        requestLogLine(at, u"GET"_s, u"/api/v1/admin/audit?limit=50&offset=0"_s, u"HTTP 404"_s, true, 12),
        u"2025-03-05T09:07:12.345 GET /api/v1/admin/audit?limit&offset -> HTTP 404 (erwartet) 12ms"_s);
    QCOMPARE(requestLogLine(at, u"POST"_s, u"/api/v1/auth/login"_s, u"Handschlag abgelehnt"_s, false, 3),
        u"2025-03-05T09:07:12.345 POST /api/v1/auth/login -> Handschlag abgelehnt 3ms"_s);
}

void TestRequestLog::writesToAppDataFolder()
{
    QTemporaryDir home;
    // Set before the log is built, so that a data folder derived from this variable lies in the
    // temporary directory.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    IoRequestLog log;
    QSignalSpy idle(&log, &IoRequestLog::idle);
    QVERIFY(!log.path());
    log.status(false, u"GET"_s, 5, u"/api/v1/x?secret=42"_s, 500);
    log.note(u"Sammelmeldung: X"_s);
    QTRY_VERIFY(!log.flushing());
    QVERIFY(log.path());
    // Shown as the platform writes paths.
    QVERIFY2(log.path()->startsWith(QDir::toNativeSeparators(home.path())), qPrintable(*log.path()));
    QVERIFY(log.path()->endsWith(QDir::separator() + u"anfragen.log"_s));
    QFile file(*log.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Searches for "=42" rather than "42", because the digits alone may turn up in the timestamp
    // or the duration.
    QVERIFY(!text.contains(u"42"_s.prepend(u'=')));
    // The pattern spans the whole file: exactly these two lines in the order of the calls, each
    // ended by a line feed. Time and duration vary, so only their shape is fixed.
    static const QRegularExpression lines(
        uR"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} GET /api/v1/x\?secret -> HTTP 500 \d+ms
\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} Sammelmeldung: X
$)"_s);
    QVERIFY2(lines.match(text).hasMatch(), qPrintable(text));
}

void TestRequestLog::restartsAboveLimit()
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(u"anfragen.log"_s);
    {
        QFile big(path);
        QVERIFY(big.open(QIODevice::WriteOnly));
        // One byte over the limit, 100001 in all, and without a line feed, so any remainder would
        // show up in the first line.
        big.write(QByteArray(IoRequestLog::kRestartAbove + 1, 'x'));
    }
    IoRequestLog log(dir.path());
    log.note(u"danach"_s);
    // Asking for a path as well keeps the wait from ending before anything was written.
    QTRY_VERIFY(log.path().has_value() && !log.flushing());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Header, note and the empty piece after the last line feed make three; nothing of the old
    // content remains.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].startsWith("# neu begonnen 20"));
    QVERIFY(lines[1].endsWith(" danach"));

    // Exactly at the limit the file is kept.
    file.close();
    QVERIFY(QFile::resize(path, IoRequestLog::kRestartAbove));
    IoRequestLog again(dir.path());
    again.note(u"angehaengt"_s);
    QTRY_VERIFY(again.path().has_value() && !again.flushing());
    // The short file was padded to exactly the limit, so one appended line pushes it over. A
    // restart would have left it far below.
    QVERIFY(QFileInfo(path).size() > IoRequestLog::kRestartAbove);
}

void TestRequestLog::disablesItselfOnFailure()
{
    QTemporaryDir dir;
    // A file where the folder should be: the folder cannot be created.
    const QString blocked = QDir(dir.path()).filePath(u"blocked"_s);
    QFile blocker(blocked);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    IoRequestLog log(QDir(blocked).filePath(u"inner"_s));
    log.note(u"eins"_s);
    QTRY_VERIFY(log.disabled());
    QVERIFY(!log.path());
    log.note(u"zwei"_s); // dropped, never throws
    // Once disabled, a new line does not start another flush.
    QVERIFY(!log.flushing());
}

void TestRequestLog::linesDuringFlushGoIntoNextPass()
{
    QTemporaryDir dir;
    IoRequestLog log(dir.path());
    // The notes come without a turn of the event loop in between. However they are split into
    // passes, none may be lost, doubled or moved.
    for (int i = 0; i < 50; ++i)
        log.note(u"zeile %1"_s.arg(i));
    QTRY_VERIFY(!log.flushing());
    QFile file(QDir(dir.path()).filePath(u"anfragen.log"_s));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // 50 lines plus the empty piece after the last line feed.
    QCOMPARE(lines.size(), 51);
    for (int i = 0; i < 50; ++i)
        QVERIFY(lines[i].endsWith(" zeile " + QByteArray::number(i)));
}

QTEST_GUILESS_MAIN(TestRequestLog)
#include "test_request_log.moc"
