// The discovery log: line format, the file it picks, rotation, order of writes.
#include "discovery/discovery_log.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace mebrix::discovery;

// Needed so that addColumn and QFETCH can carry LogFields as a test column. The macro specialises
// a template and has to stay at global scope, with the full type name.
Q_DECLARE_METATYPE(mebrix::discovery::LogFields)

namespace {

// The 89 ms show whether milliseconds are padded to three digits (".089"). No time zone is given,
// so this is local time and its ISO text has no offset: 23 characters.
const QDateTime fixedTime(QDate(2025, 3, 4), QTime(5, 6, 7, 89));

QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // The last log line ends in a newline too, so splitting leaves an empty rest. Dropping just
    // that one keeps a stray blank line visible to the tests.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestDiscoveryLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formatLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<LogFields>("fields");
        QTest::addColumn<QString>("expected");
        const QString time = fixedTime.toString(Qt::ISODateWithMs);
        QTest::newRow("no fields") << QStringLiteral("mdns.stop") << LogFields {}
                                   << time + QStringLiteral("  mdns.stop");
        QTest::newRow("text and number")
            << QStringLiteral("mdns.socket")
            << LogFields { { QStringLiteral("karte"), QStringLiteral("eth0") },
                   { QStringLiteral("adresse"), QStringLiteral("10.0.0.2") },
                   { QStringLiteral("port"), 53211 } }
            << time + QStringLiteral("  mdns.socket  karte=eth0  adresse=10.0.0.2  port=53211");
        // Runs of blanks, tabs and newlines become one space and the ends are cut. Otherwise a
        // message with newlines would spread one event over several lines.
        QTest::newRow("white space folded and trimmed")
            << QStringLiteral("plugin.fehler")
            << LogFields { { QStringLiteral("text"), QStringLiteral("  Daemon\tnot \n\n running ") } }
            << time + QStringLiteral("  plugin.fehler  text=Daemon not running");
        // A null string and one of white space alone both become "", which shows that the field
        // was there but held nothing.
        QTest::newRow("empty value") << QStringLiteral("lookup.leer")
                                     << LogFields { { QStringLiteral("host"), QStringLiteral("x.local") },
                                            { QStringLiteral("adressen"), QString() },
                                            { QStringLiteral("txt"), QStringLiteral(" \t ") } }
                                     << time
                + QStringLiteral("  lookup.leer  host=x.local  adressen=\"\"  txt=\"\"");
        // An invalid QVariant drops the whole field, while 0 is a real value and stays. The null
        // QString in the row above still makes a valid QVariant and is therefore kept.
        QTest::newRow("field without value left out")
            << QStringLiteral("plugin.found")
            << LogFields { { QStringLiteral("name"), QStringLiteral("A") },
                   { QStringLiteral("port"), QVariant() }, { QStringLiteral("adressen"), 0 } }
            << time + QStringLiteral("  plugin.found  name=A  adressen=0");
    }
    void formatLine()
    {
        QFETCH(QString, name);
        QFETCH(LogFields, fields);
        QFETCH(QString, expected);
        QCOMPARE(DiscoveryLog::formatLine(fixedTime, name, fields), expected);
    }

    void timeIsLocalIso8601()
    {
        const QString line = DiscoveryLog::formatLine(fixedTime, QStringLiteral("x"), {});
        QVERIFY2(line.startsWith(QStringLiteral("2025-03-04T05:06:07.089")), qPrintable(line));
    }

    // The folder function counts its calls: none for construction or path(), one for the first
    // write, and still one after the second event, so its answer is kept.
    void pathChosenAtFirstWrite()
    {
        QTemporaryDir dir;
        int asked = 0;
        DiscoveryLog log([&] {
            ++asked;
            return dir.filePath(QStringLiteral("sub/folder"));
        });
        QVERIFY(!log.path());
        QCOMPARE(asked, 0);
        log.event(
            QStringLiteral("search.start"), { { QStringLiteral("typ"), QStringLiteral("_mebrix._tcp") } });
        log.event(QStringLiteral("search.stop"));
        log.flush();
        QCOMPARE(asked, 1);
        // QTemporaryDir makes just its own folder, so the log has to create both levels below it.
        const QString expected
            = QDir::toNativeSeparators(dir.filePath(QStringLiteral("sub/folder/discovery.log")));
        QCOMPARE(log.path().value_or(QString()), expected);
        const QStringList lines = fileLines(expected);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].endsWith(QStringLiteral("  search.start  typ=_mebrix._tcp")));
        QVERIFY(lines[1].endsWith(QStringLiteral("  search.stop")));
    }

    void defaultFolderIsApplicationData()
    {
        QTemporaryDir home;
        // Set before the log exists, so that the default folder lands in the temporary home and
        // not in the user's own data.
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        QCoreApplication::setOrganizationName(QString());
        QCoreApplication::setApplicationName(QStringLiteral("MebrixLogTest"));
        DiscoveryLog log;
        log.event(QStringLiteral("mdns.stop"));
        log.flush();
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(folder.startsWith(home.path()));
        QCOMPARE(log.path().value_or(QString()),
            QDir::toNativeSeparators(folder + QStringLiteral("/discovery.log")));
        QVERIFY(QFile::exists(folder + QStringLiteral("/discovery.log")));
    }

    // The limit is strict and applies to the size before the write: 500,000 bytes stay, 500,001
    // start over. The new line itself may carry the file past it.
    void rotation_data()
    {
        QTest::addColumn<qint64>("existingBytes");
        QTest::addColumn<bool>("rotated");
        QTest::newRow("600,000 bytes") << qint64(600'000) << true;
        QTest::newRow("500,001 bytes") << qint64(500'001) << true;
        QTest::newRow("exactly 500,000 bytes") << qint64(500'000) << false;
    }
    void rotation()
    {
        QFETCH(qint64, existingBytes);
        QFETCH(bool, rotated);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("discovery.log"));
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            const QByteArray line = QByteArray(99, 'x') + '\n';
            QByteArray content;
            // Whole lines of 100 bytes, then the remainder: 500,001 bytes are 5,000 lines and one
            // 'y'. The two round sizes end in a newline with nothing left over.
            while (content.size() + line.size() <= existingBytes)
                content += line;
            content += QByteArray(existingBytes - content.size(), 'y');
            out.write(content);
        }
        QCOMPARE(QFileInfo(file).size(), existingBytes);
        DiscoveryLog log([&] { return dir.path(); }, [] { return fixedTime; });
        log.event(QStringLiteral("mdns.timeout"), { { QStringLiteral("gemeldet"), 2 } });
        log.flush();
        const QString time = fixedTime.toString(Qt::ISODateWithMs);
        if (rotated) {
            QCOMPARE(fileLines(file),
                (QStringList { time + QStringLiteral("  log.rotated"),
                    time + QStringLiteral("  mdns.timeout  gemeldet=2") }));
        } else {
            // 27 is two spaces and "mdns.timeout" (14), two spaces and "gemeldet=2" (12), and the
            // newline (1). With 23 characters of time the file grows from 500,000 to 500,050
            // bytes.
            QCOMPARE(QFileInfo(file).size(), existingBytes + time.size() + 27);
            QCOMPARE(fileLines(file).constLast(), time + QStringLiteral("  mdns.timeout  gemeldet=2"));
        }
    }

    // Writes keep the order of the calls, also when many come at once and cross the size limit.
    void linesKeepCallOrder()
    {
        QTemporaryDir dir;
        DiscoveryLog log([&] { return dir.path(); });
        const QString padding(2000, u'p');
        for (int i = 0; i < 400; ++i)
            log.event(
                QStringLiteral("n"), { { QStringLiteral("i"), i }, { QStringLiteral("pad"), padding } });
        log.flush();
        const QStringList lines = fileLines(dir.filePath(QStringLiteral("discovery.log")));
        QVERIFY(!lines.isEmpty());
        // 400 lines of ~2 kB cross 500,000 bytes once: the file starts over with "log.rotated".
        QVERIFY2(lines[0].endsWith(QStringLiteral("  log.rotated")), qPrintable(lines[0].left(80)));
        // The first line is log.rotated, so size - 1 events are left, and they must be the last
        // ones. With 156 lines the check starts at i=245 and runs to i=399.
        int expected = 400 - (lines.size() - 1);
        for (qsizetype k = 1; k < lines.size(); ++k, ++expected)
            QVERIFY(lines[k].contains(QStringLiteral("  i=%1  ").arg(expected)));
        QCOMPARE(expected, 400);
    }

    // A folder that cannot be created loses the lines; nothing is thrown, nothing waits.
    void failedWritesAreDropped()
    {
        QTemporaryDir dir;
        // A plain file stands where the log needs a folder. Creating a folder below it fails for
        // root as well, which missing permissions would not achieve.
        const QString blocker = dir.filePath(QStringLiteral("file"));
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        DiscoveryLog log([&] { return blocker + QStringLiteral("/below"); });
        log.event(QStringLiteral("mdns.start"));
        log.event(QStringLiteral("mdns.stop"));
        log.flush();
        QVERIFY(log.path().has_value());
        QVERIFY(!QFile::exists(blocker + QStringLiteral("/below/discovery.log")));
    }

    void instanceCanBeReplaced()
    {
        QTemporaryDir dir;
        auto replacement = std::make_shared<DiscoveryLog>([&] { return dir.path(); });
        DiscoveryLog::setInstance(replacement);
        QCOMPARE(&DiscoveryLog::instance(), replacement.get());
        DiscoveryLog::setInstance(nullptr);
        // replacement still owns the first object, so its address cannot have been reused by the
        // new one. After null, instance() still gives a log, just a different one.
        QVERIFY(&DiscoveryLog::instance() != replacement.get());
    }
};

QTEST_GUILESS_MAIN(TestDiscoveryLog)
#include "test_discovery_log.moc"
