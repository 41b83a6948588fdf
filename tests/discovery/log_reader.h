#pragma once

#include "discovery/discovery_log.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A discovery log in a temporary folder and the events written to it.
class TestLog {
public:
    TestLog()
        : m_log(std::make_unique<mebrix::discovery::DiscoveryLog>([this] { return m_dir.path(); }))
    {
    }

    mebrix::discovery::DiscoveryLog* get() { return m_log.get(); }

    // Every line written so far, without the time stamp ("mdns.socket  karte=vb  …").
    QStringList lines()
    {
        m_log->flush();
        QFile file(m_dir.filePath(QStringLiteral("discovery.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList out;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
            out.append(line.mid(line.indexOf(QStringLiteral("  ")) + 2));
        return out;
    }

    QStringList events()
    {
        QStringList names;
        for (const QString& line : lines())
            names.append(line.section(QStringLiteral("  "), 0, 0));
        return names;
    }

    // The first line of the event, or empty.
    QString line(const QString& event)
    {
        for (const QString& l : lines()) {
            if (l == event || l.startsWith(event + QStringLiteral("  ")))
                return l;
        }
        return {};
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<mebrix::discovery::DiscoveryLog> m_log;
};
