#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace mebrix::testing {

// Runs a sound-server tool (pactl, paplay, sox) to its end and returns its standard output;
// empty with `ok` false when it failed.
inline QString runTool(
    const QString& program, const QStringList& arguments, bool* ok = nullptr, int timeoutMs = 30000)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForStarted(5000) && process.waitForFinished(timeoutMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    const bool success = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok)
        *ok = success;
    return success ? QString::fromUtf8(process.readAllStandardOutput()).trimmed() : QString();
}

// The record streams this process has open on the sound server (other tests may record at the
// same time); -1 when the server cannot be asked.
inline int ownRecordStreams()
{
    bool ok = false;
    const QString listing
        = runTool(QStringLiteral("pactl"), { QStringLiteral("list"), QStringLiteral("source-outputs") }, &ok);
    if (!ok)
        return -1;
    const QString mine
        = QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
    return int(listing.count(mine));
}

// A null sink of the test's own, made the default, so that unloading or suspending it leaves the
// shared sinks of other tests alone. Removed (and "speakers" made default again) when destroyed.
class OwnSink {
public:
    explicit OwnSink(const QString& name, const QString& properties = {})
        : m_name(name)
    {
        QString sinkProperties = QStringLiteral("device.description=") + name;
        if (!properties.isEmpty())
            sinkProperties += QLatin1Char(' ') + properties;
        m_module = runTool(QStringLiteral("pactl"),
            { QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                QStringLiteral("sink_name=") + name,
                QStringLiteral("sink_properties='") + sinkProperties + QLatin1Char('\'') });
        if (!m_module.isEmpty())
            runTool(QStringLiteral("pactl"), { QStringLiteral("set-default-sink"), name });
    }
    ~OwnSink()
    {
        unload();
        runTool(QStringLiteral("pactl"), { QStringLiteral("set-default-sink"), QStringLiteral("speakers") });
    }
    OwnSink(const OwnSink&) = delete;
    OwnSink& operator=(const OwnSink&) = delete;

    bool isLoaded() const { return !m_module.isEmpty(); }
    const QString& name() const { return m_name; }
    void unload()
    {
        if (!m_module.isEmpty())
            runTool(QStringLiteral("pactl"), { QStringLiteral("unload-module"), m_module });
        m_module.clear();
    }

private:
    QString m_name;
    QString m_module;
};

} // namespace mebrix::testing
