// Drives the built Mebrix executable.
#include "host/host_process.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// Starts from the inherited environment, so library paths keep working, and then overrides single
// entries. The exit variable makes the program end by itself, which the waits below depend on.
QProcessEnvironment environment(const QString& platform)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("MEBRIX_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
    // The app keeps its settings and data under the test's own folder.
    env.insert(QStringLiteral("HOME"), QDir::tempPath() + QStringLiteral("/mebrix-host-test-home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"),
        QDir::tempPath() + QStringLiteral("/mebrix-host-test-home/config"));
    env.insert(
        QStringLiteral("XDG_DATA_HOME"), QDir::tempPath() + QStringLiteral("/mebrix-host-test-home/data"));
    return env;
}

} // namespace

class TestHostProcess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstFrameThenExitZero()
    {
        QProcess host;
        host.setProcessEnvironment(environment(QStringLiteral("offscreen")));
        // Unknown arguments must not keep the program from starting.
        host.start(
            QStringLiteral(MEBRIX_EXECUTABLE), { QStringLiteral("--anything"), QStringLiteral("goes") });
        QVERIFY(host.waitForFinished(60000));
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.exitCode(), 0);
        const QString out = QString::fromUtf8(host.readAllStandardOutput());
        // The multiline option lets ^ and $ match at each line, so other output around the report
        // does no harm. Standard error is added only to the failure message.
        QVERIFY2(QRegularExpression(QStringLiteral("^first-frame monotonic_ns=\\d+ rss_kib=\\d+$"),
                     QRegularExpression::MultilineOption)
                     .match(out)
                     .hasMatch(),
            qPrintable(out + QString::fromUtf8(host.readAllStandardError())));
    }

    // Qt aborts the process when it finds no platform plugin, which QProcess would report as a
    // crash. The program has to end in an orderly way with code 1 instead.
    void noWindowExitsWithOne()
    {
        QProcess host;
        host.setProcessEnvironment(environment(QStringLiteral("no-such-platform")));
        host.start(QStringLiteral(MEBRIX_EXECUTABLE));
        QVERIFY(host.waitForFinished(60000));
        QCOMPARE(host.exitStatus(), QProcess::NormalExit); // not an abort
        QCOMPARE(host.exitCode(), 1);
    }

    // The program name is dropped, and everything after it is kept in order, including non-ASCII
    // text and an empty argument. With a count of 1 nothing remains.
    void argumentsPassUnread()
    {
        const char* argv[] = { "Mebrix", "-platform", "offscreen", "--tür", "" };
        QCOMPARE(mebrix::host::appArguments(5, argv),
            (QStringList { QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--tür"),
                QString() }));
        QCOMPARE(mebrix::host::appArguments(1, argv), QStringList());
    }

    void residentMemoryIsKnown() { QVERIFY(mebrix::host::residentMemoryKiB() > 0); }
};

QTEST_GUILESS_MAIN(TestHostProcess)
#include "test_host_process.moc"
