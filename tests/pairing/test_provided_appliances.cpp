// The IT team's provided-appliances file: where it is looked for, what a good file gives, and that
// a broken file or entry is ignored with a note in the discovery log instead of stopping anything.
#include "discovery/discovery_log.h"
#include "pairing/provided_appliances.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace mebrix;
using namespace mebrix::pairing;
using namespace Qt::StringLiterals;

namespace {

// 64 upper-case hex digits without separators, the form in which a read target carries its
// fingerprint. The tests compare results with these two constants, whatever spelling the file
// used.
const QString fingerprintA = u"AB"_s.repeated(32);
const QString fingerprintB = u"0F"_s.repeated(32);

// Gives the same fingerprint in another accepted spelling: lower case, with a colon between the
// pairs. "ABAB..." becomes "ab:ab:...", so 64 digits turn into 32 pairs and 31 colons, 95
// characters in all.
QString withColons(const QString& fingerprint)
{
    QStringList pairs;
    // Steps by two, so the input needs an even length; with an odd one the last pair would be a
    // single digit.
    for (int i = 0; i < fingerprint.size(); i += 2)
        pairs.append(fingerprint.mid(i, 2).toLower());
    return pairs.join(u':');
}

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
public:
    // The old value is read in the initialiser list, before the body calls set(), otherwise the
    // destructor would restore the test's own value. No value means unset, while an empty
    // QByteArray means set but empty, and candidateFiles() tells these two apart. Only the pointer
    // to the name is kept, so the name must outlive the object, as string literals and static
    // constants do.
    ScopedEnv(const char* name, std::optional<QByteArray> value)
        : m_name(name)
        , m_old(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        set(value);
    }
    // Objects in nested scopes end in reverse order, so each one puts back what it found and the
    // outermost restores the state from before the test. This also holds when a failed check
    // returns early.
    ~ScopedEnv() { set(m_old); }
    // A copy would restore the variable a second time, possibly after other code had set it anew.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }
    const char* m_name;
    // Empty when the variable was not set before; the destructor then unsets it again instead of
    // leaving an empty value behind.
    std::optional<QByteArray> m_old;
};

} // namespace

// Runs the reader on real files in a temporary directory and checks both the targets it returns
// and the exact lines it logs. Qt Test calls init() and cleanup() around each test function and
// each data row, so files and log lines never carry over. Tests of a file's content go through the
// read() helper, which skips the search for a file; tests of the search set the environment with
// ScopedEnv and call load() or candidateFiles().
class TestProvidedAppliances : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Writes into a folder below m_dir, so it has to go before the directory does. It is declared
    // after m_dir, so the order also holds when the members are destroyed without cleanup().
    std::unique_ptr<discovery::DiscoveryLog> m_log;

    // The name may contain folders, as in "b/mebrix/appliances.json". An existing file is
    // replaced, and the file is closed when the method returns, so the reader sees the full
    // content.
    QString write(const QString& name, const QByteArray& content)
    {
        const QString path = m_dir->filePath(name);
        // Opening a file for writing does not create its folders, so they have to be there first.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // Stops the whole run. QVERIFY cannot be used here, since it returns without a value and
        // this method returns a path.
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        file.write(content);
        return path;
    }

    // Returns the log's lines in order, each without its time, so that tests can compare whole
    // lines. It covers everything logged since init(), not just what came after the last call.
    QStringList logLines()
    {
        // Lines still held by the log would be missing from the file read next.
        m_log->flush();
        QFile file(m_dir->filePath(u"log/discovery.log"_s));
        // No log file counts as no lines; noFileSaysNothing() then compares with an empty list.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        // The line break at the end of the file yields one empty last part, which is dropped. The
        // fields are parted by two blanks, and section(..., 1) keeps everything from the second
        // field on: "<time>  provided.gelesen  datei=x" becomes "provided.gelesen  datei=x".
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                lines.append(QString::fromUtf8(line).section(u"  "_s, 1)); // without the time
        return lines;
    }

    ProvidedAppliances read(const QByteArray& content)
    {
        return ProvidedAppliances::read(write(u"appliances.json"_s, content), m_log.get());
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        const QString folder = m_dir->filePath(u"log"_s);
        // The lambda holds its own copy of the path, since the log may call it after the local
        // variable is gone.
        m_log = std::make_unique<discovery::DiscoveryLog>([folder] { return folder; });
    }

    void cleanup()
    {
        // The log goes first because its file lies inside the directory that the next line
        // removes.
        m_log.reset();
        m_dir.reset();
    }

    void goodFileGivesTargets()
    {
        // The first entry needs tidying in several places: blanks around the name, capitals in the
        // address and a fingerprint in lower case with colons. The second carries just address,
        // port and fingerprint, which shows that name and certificateName may be left out.
        const ProvidedAppliances provided
            = read(u"{\"v\": 1, \"appliances\": ["
                   "{\"name\": \" Besprechungsraum \", \"address\": \"Box.Example.org\","
                   " \"port\": 443, \"fingerprint\": \"%1\","
                   " \"certificateName\": \"mebrix.example.org\"},"
                   "{\"address\": \"fd00::5\", \"port\": 8443, \"fingerprint\": \"%2\"}"
                   "]}"_s.arg(withColons(fingerprintA), fingerprintB)
                       .toUtf8());
        QCOMPARE(provided.appliances.size(), 2);
        const ManualPairingTarget& room = provided.appliances[0];
        QCOMPARE(room.name, u"Besprechungsraum"_s);
        QCOMPARE(room.host, u"box.example.org"_s);
        QCOMPARE(room.port, 443);
        QCOMPARE(room.fingerprint, fingerprintA);
        QCOMPARE(room.sni, std::optional(u"mebrix.example.org"_s));
        // Without a name the address names it; an IPv6 literal needs no brackets in the file.
        const ManualPairingTarget& plain = provided.appliances[1];
        QCOMPARE(plain.name, u"fd00::5"_s);
        QCOMPARE(plain.host, u"fd00::5"_s);
        QCOMPARE(plain.port, 8443);
        QCOMPARE(plain.sni, std::nullopt);
        // One line for the whole file, with the number of targets kept; good entries get no line
        // of their own.
        QCOMPARE(logLines(), QStringList { u"provided.gelesen  datei=%1  geraete=2"_s.arg(provided.file) });
    }

    // Each row is a file that fails as a whole, with the start of the text expected in the log.
    // The checks come in stages: size, JSON syntax, object at the top, version, then the list.
    void brokenFileIsIgnoredWithOneNote_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("note");
        QTest::newRow("empty") << QByteArray() << u"kein gueltiges JSON"_s;
        QTest::newRow("not JSON") << QByteArray("{ v: 1, appliances: [] }") << u"kein gueltiges JSON"_s;
        QTest::newRow("cut short") << QByteArray("{\"v\": 1, \"appliances\": [{\"address\": ")
                                   << u"kein gueltiges JSON"_s;
        QTest::newRow("a list") << QByteArray("[]") << u"kein JSON-Objekt"_s;
        QTest::newRow("no version") << QByteArray("{\"appliances\": []}") << u"Version fehlt"_s;
        // Another version gets the same note as a missing one, and so does the text "1" in the
        // next row: only the number 1 is accepted.
        QTest::newRow("version 2") << QByteArray("{\"v\": 2, \"appliances\": []}") << u"Version fehlt"_s;
        QTest::newRow("version as text")
            << QByteArray("{\"v\": \"1\", \"appliances\": []}") << u"Version fehlt"_s;
        QTest::newRow("no list") << QByteArray("{\"v\": 1}") << u"\"appliances\" fehlt"_s;
        QTest::newRow("list is an object")
            << QByteArray("{\"v\": 1, \"appliances\": {}}") << u"\"appliances\" fehlt"_s;
        // One byte above the limit. Blanks alone are not valid JSON either, so the note about the
        // size shows that the size is checked before parsing.
        QTest::newRow("too large") << QByteArray(ProvidedAppliances::maxFileBytes + 1, ' ') << u"zu gross"_s;
    }

    void brokenFileIsIgnoredWithOneNote()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, note);
        const ProvidedAppliances provided = read(content);
        QVERIFY(provided.appliances.isEmpty());
        const QStringList lines = logLines();
        // Exactly one line: a file that fails gets no "provided.gelesen" line after the error.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(u"provided.fehler  datei="_s), qPrintable(lines.first()));
        QVERIFY2(lines.first().contains(u"text="_s + note), qPrintable(lines.first()));
    }

    // Each row is the second entry of a file whose first entry is good.
    void badEntryIsSkippedWithItsReason_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("reason");
        // Differs from the good entry's fingerprint, so that no row but the last is refused as a
        // duplicate.
        const QString fp = fingerprintB;
        QTest::newRow("not an object") << u"\"box:443\""_s << u"kein JSON-Objekt"_s;
        QTest::newRow("no address") << u"{\"port\": 443, \"fingerprint\": \"%1\"}"_s.arg(fp)
                                    << u"Adresse fehlt"_s;
        // A port may also stand inside the address, as in the good entry's "box.example.org:443".
        // Here neither place has one, so the reason names both.
        QTest::newRow("no port") << u"{\"address\": \"box\", \"fingerprint\": \"%1\"}"_s.arg(fp)
                                 << u"Adresse oder Port ungueltig"_s;
        // Ports end at 65535.
        QTest::newRow("port too large")
            << u"{\"address\": \"box\", \"port\": 70000, \"fingerprint\": \"%1\"}"_s.arg(fp)
            << u"Port ungueltig"_s;
        QTest::newRow("port as text")
            << u"{\"address\": \"box\", \"port\": \"443\", \"fingerprint\": \"%1\"}"_s.arg(fp)
            << u"Port ungueltig"_s;
        // The fraction is refused, not cut off to 443.
        QTest::newRow("port with fraction")
            << u"{\"address\": \"box\", \"port\": 443.5, \"fingerprint\": \"%1\"}"_s.arg(fp)
            << u"Port ungueltig"_s;
        QTest::newRow("blank in address")
            << u"{\"address\": \"my box\", \"port\": 443, \"fingerprint\": \"%1\"}"_s.arg(fp)
            << u"Adresse oder Port ungueltig"_s;
        // 62 digits are 31 whole pairs, valid hex but one pair short.
        QTest::newRow("short fingerprint")
            << u"{\"address\": \"box\", \"port\": 443, \"fingerprint\": \"%1\"}"_s.arg(fp.left(62))
            << u"Fingerabdruck ungueltig (64 Hex-Zeichen erwartet)"_s;
        QTest::newRow("name not text")
            << u"{\"name\": 5, \"address\": \"box\", \"port\": 443, \"fingerprint\": \"%1\"}"_s.arg(fp)
            << u"\"name\" ist kein Text"_s;
        // The address differs and the fingerprint is spelt with colons in lower case, yet it
        // counts as the same: the comparison is made on the tidied form, and the fingerprint alone
        // decides.
        QTest::newRow("same fingerprint twice")
            << u"{\"address\": \"other\", \"port\": 443, \"fingerprint\": \"%1\"}"_s.arg(
                   withColons(fingerprintA))
            << u"Fingerabdruck doppelt"_s;
    }

    void badEntryIsSkippedWithItsReason()
    {
        QFETCH(QString, entry);
        QFETCH(QString, reason);
        // Both values go in with one arg() call, so a percent sign inside the inserted entry would
        // not be taken for a placeholder.
        const ProvidedAppliances provided = read(
            u"{\"v\": 1, \"appliances\": [{\"address\": \"box.example.org:443\", \"fingerprint\": \"%1\"}, %2]}"_s
                .arg(fingerprintA, entry)
                .toUtf8());
        // The good entry (with its port inside the address) stays.
        QCOMPARE(provided.appliances.size(), 1);
        QCOMPARE(provided.appliances.first().host, u"box.example.org"_s);
        QCOMPARE(provided.appliances.first().port, 443);
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 2);
        // The refusal is logged before the summary. Entries are counted from 1, so the bad one is
        // number 2, and the summary counts only those that were kept.
        QCOMPARE(lines[0], u"provided.verworfen  datei=%1  eintrag=2  grund=%2"_s.arg(provided.file, reason));
        QCOMPARE(lines[1], u"provided.gelesen  datei=%1  geraete=1"_s.arg(provided.file));
    }

    void candidateFiles()
    {
        {
            // A named file replaces the usual places altogether. It is listed although the test
            // never creates it, since the list says where to look and not what is there.
            ScopedEnv named(ProvidedAppliances::environmentVariable, QByteArray("/srv/demo/appliances.json"));
            QCOMPARE(ProvidedAppliances::candidateFiles(), QStringList { u"/srv/demo/appliances.json"_s });
        }
        {
            // Set but empty: no file at all (a test or demo that wants none).
            ScopedEnv named(ProvidedAppliances::environmentVariable, QByteArray());
            QCOMPARE(ProvidedAppliances::candidateFiles(), QStringList());
        }
        // Stays in force to the end of the method, so that the folders in XDG_CONFIG_DIRS are used
        // from here on.
        ScopedEnv unnamed(ProvidedAppliances::environmentVariable, std::nullopt);
        {
            // Of the four parts the relative one and the empty one are left out, and the slash at
            // the end of the last does not double. The order stays, since the first file found
            // wins in load().
            ScopedEnv dirs("XDG_CONFIG_DIRS", QByteArray("/opt/site/xdg:relative/xdg::/etc/xdg/"));
            QCOMPARE(ProvidedAppliances::candidateFiles(),
                (QStringList {
                    u"/opt/site/xdg/mebrix/appliances.json"_s, u"/etc/xdg/mebrix/appliances.json"_s }));
        }
        // Without the variable the XDG default applies, which is /etc/xdg.
        ScopedEnv dirs("XDG_CONFIG_DIRS", std::nullopt);
        QCOMPARE(ProvidedAppliances::candidateFiles(), QStringList { u"/etc/xdg/mebrix/appliances.json"_s });
    }

    void loadTakesTheFirstFileThatExists()
    {
        const QByteArray one
            = u"{\"v\": 1, \"appliances\": [{\"address\": \"first\", \"port\": 1, \"fingerprint\": \"%1\"}]}"_s
                  .arg(fingerprintA)
                  .toUtf8();
        const QByteArray two
            = u"{\"v\": 1, \"appliances\": [{\"address\": \"second\", \"port\": 2, \"fingerprint\": \"%1\"}]}"_s
                  .arg(fingerprintB)
                  .toUtf8();
        // Only the second folder has a file at first, so load() has to pass over the first one.
        write(u"b/mebrix/appliances.json"_s, two);
        ScopedEnv unnamed(ProvidedAppliances::environmentVariable, std::nullopt);
        const QByteArray dirs = (m_dir->filePath(u"a"_s) + u':' + m_dir->filePath(u"b"_s)).toUtf8();
        ScopedEnv xdg("XDG_CONFIG_DIRS", dirs);
        QCOMPARE(ProvidedAppliances::load(m_log.get()).appliances.first().host, u"second"_s);
        // Now both exist and the earlier folder wins. The second load() sees the new file, so
        // nothing is kept from the first call.
        write(u"a/mebrix/appliances.json"_s, one);
        QCOMPARE(ProvidedAppliances::load(m_log.get()).appliances.first().host, u"first"_s);
    }

    void noFileSaysNothing()
    {
        ScopedEnv unnamed(ProvidedAppliances::environmentVariable, std::nullopt);
        ScopedEnv xdg("XDG_CONFIG_DIRS", m_dir->filePath(u"nowhere"_s).toUtf8());
        QVERIFY(ProvidedAppliances::load(m_log.get()).appliances.isEmpty());
        // A missing file in the usual places is the normal case and leaves no note, unlike a file
        // named by the variable, which namedFileThatIsMissingOrNoFileIsNoted() covers.
        QCOMPARE(logLines(), QStringList());
    }

    void namedFileThatIsMissingOrNoFileIsNoted()
    {
        {
            const QString missing = m_dir->filePath(u"missing.json"_s);
            ScopedEnv named(ProvidedAppliances::environmentVariable, missing.toUtf8());
            QVERIFY(ProvidedAppliances::load(m_log.get()).appliances.isEmpty());
            QCOMPARE(
                logLines(), QStringList { u"provided.fehler  datei=%1  text=Datei fehlt"_s.arg(missing) });
        }
        // Creates a folder, in spite of the ending, so the path exists but is not a file.
        QDir(m_dir->path()).mkpath(u"folder.json"_s);
        const QString folder = m_dir->filePath(u"folder.json"_s);
        ScopedEnv named(ProvidedAppliances::environmentVariable, folder.toUtf8());
        QVERIFY(ProvidedAppliances::load(m_log.get()).appliances.isEmpty());
        // The log still holds the line from the first half of the test, so only the last one is
        // compared.
        QCOMPARE(logLines().last(), u"provided.fehler  datei=%1  text=keine Datei"_s.arg(folder));
    }

    void providedDeviceIsRecognisedByFingerprint()
    {
        const ProvidedAppliances provided = read(
            u"{\"v\": 1, \"appliances\": [{\"name\": \"Raum 1\", \"address\": \"10.0.0.9\", \"port\": 443, "
            "\"fingerprint\": \"%1\"}]}"_s.arg(fingerprintA)
                .toUtf8());
        const ManualPairingTarget& target = provided.appliances.first();
        // A target turned into a peer must lead back to the same target.
        QCOMPARE(providedTargetFor(provided.appliances, target.toPeer()), std::optional(target));

        discovery::AppliancePeer found;
        found.name = u"raum-1._mebrix._tcp.local"_s;
        found.host = u"raum-1.local"_s;
        found.port = 443;
        // The found device resembles the provided one in name and port, but that is not enough:
        // without a fingerprint neither lookup accepts it.
        QCOMPARE(providedTargetFor(provided.appliances, found), std::nullopt);
        QVERIFY(!isProvidedDevice(provided.appliances, found)); // advertises nothing
        found.attributes.insert(u"fp"_s, withColons(fingerprintA));
        QVERIFY(isProvidedDevice(provided.appliances, found));
        // Replaces the value under the same key. Name, host and port stay as they were, so the
        // fingerprint alone turns the answer from yes to no.
        found.attributes.insert(u"fp"_s, fingerprintB);
        QVERIFY(!isProvidedDevice(provided.appliances, found));
    }
};

QTEST_GUILESS_MAIN(TestProvidedAppliances)
#include "test_provided_appliances.moc"
