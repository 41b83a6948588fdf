/*
 * Gathers a recording's report as lines in memory and writes them out in one go at the end.
 * start() resets the lines, picks the file name from the start time and prunes old logs; line()
 * stamps its text with the time since then; close() writes only if start() could make the folder.
 * File failures end in an early return, so the caller hears of none.
 */
#include "system_audio/hybrid_log.h"

#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

namespace mebrix::system_audio {

// m_start calls m_clock here, so m_clock must stay declared before it.
IoHybridLog::IoHybridLog(QString dataFolder, Clock clock)
    : m_dataFolder(std::move(dataFolder))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
    , m_start(m_clock())
{
}

QString IoHybridLog::fileName(const QDateTime& time)
{
    return QString::number(time.date().year()) + time.toString(QStringLiteral("MMdd-HHmmss"))
        + QStringLiteral(".txt");
}

void IoHybridLog::start(OutputDeviceKind kind, bool systemAvailable)
{
    m_start = m_clock();
    m_lines = { QStringLiteral("# Mebrix, hybrides Audio"),
        QStringLiteral("Beginn: ") + m_start.toString(Qt::ISODateWithMs),
        QStringLiteral("Ausgabegeraet: ") + outputDeviceKindName(kind),
        QStringLiteral("Systemton: ")
            + (systemAvailable ? QStringLiteral("erfasst") : QStringLiteral("nicht verfuegbar")),
        QString() };
    m_path.reset();
    const QString folder = QDir(m_dataFolder).filePath(QStringLiteral("hybrid-protokoll"));
    if (m_dataFolder.isEmpty() || !platform::makePrivateFolder(folder))
        return;
    m_path = QDir(folder).filePath(fileName(m_start));
    // Keep the 50 newest names; the names sort by time.
    QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name | QDir::Reversed);
    // This log reaches the disk only at close(), so it is not among the names counted here.
    for (qsizetype i = kKeep; i < files.size(); ++i)
        QFile::remove(QDir(folder).filePath(files[i]));
}

void IoHybridLog::line(const QString& text)
{
    // A clock set back counts as zero. 125 seconds give "[2:05] ", 3725 give "[62:05] ".
    const qint64 seconds = std::max<qint64>(0, m_start.secsTo(m_clock()));
    m_lines.append(
        QStringLiteral("[%1:%2] ").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')) + text);
}

void IoHybridLog::close()
{
    if (!m_path)
        return;
    m_lines.append(QString());
    m_lines.append(QStringLiteral("Ende: ") + m_clock().toString(Qt::ISODateWithMs));
    // QSaveFile replaces the target only at commit, so a failed write leaves no half log.
    QSaveFile file(*m_path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(m_lines.join(QLatin1Char('\n')).append(QLatin1Char('\n')).toUtf8());
    if (file.commit())
        QFile::setPermissions(*m_path, platform::kPrivateFile);
}

std::unique_ptr<HybridLog> createHybridLog()
{
    return std::make_unique<IoHybridLog>(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

} // namespace mebrix::system_audio
