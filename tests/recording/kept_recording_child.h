#pragma once

// Runs kept_recording_child (KEPT_RECORDING_CHILD): another process writing a recording's local copy.
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace mebrix::testing {

// Starts the child writing `chunks` chunks of 21 ms into `folder` (`owner`: appliance fingerprint
// and user name, else the child's default) and waits until it has; it then holds the copy until
// killed. False when it did not get there.
inline bool startKeptRecordingChild(
    QProcess& child, const QString& folder, int chunks, const QStringList& owner = {})
{
    child.start(
        QStringLiteral(KEPT_RECORDING_CHILD), QStringList { folder, QString::number(chunks) } + owner);
    if (!child.waitForStarted())
        return false;
    const QByteArray done = "written " + QByteArray::number(chunks);
    QByteArray output;
    return QTest::qWaitFor([&] { return (output += child.readAllStandardOutput()).contains(done); }, 10000);
}

} // namespace mebrix::testing
