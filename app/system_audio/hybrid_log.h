#pragma once

#include "system_audio/system_audio_capture.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace mebrix::system_audio {

// A short text report of one hybrid recording. Never affects the recording: file errors are
// swallowed.
class HybridLog {
public:
    virtual ~HybridLog() = default;
    virtual void start(OutputDeviceKind kind, bool systemAvailable) = 0;
    virtual void line(const QString& text) = 0;
    virtual void close() = 0;
};

// Collects the lines in memory and writes them at close into "hybrid-protokoll" in the data
// folder, keeping the 50 newest logs.
class IoHybridLog final : public HybridLog {
public:
    static constexpr int kKeep = 50;
    using Clock = std::function<QDateTime()>;

    // `dataFolder`: the application-support folder; `clock`: local time (tests pass their own).
    explicit IoHybridLog(QString dataFolder, Clock clock = {});

    void start(OutputDeviceKind kind, bool systemAvailable) override;
    void line(const QString& text) override;
    void close() override;

    // The file the log goes to; none when its folder could not be made.
    std::optional<QString> path() const { return m_path; }
    const QStringList& lines() const { return m_lines; }

    // "20261215-093005.txt" (the year not padded)
    static QString fileName(const QDateTime& time);

private:
    QString m_dataFolder;
    Clock m_clock;
    QDateTime m_start;
    QStringList m_lines;
    std::optional<QString> m_path;
};

// The log of this user's data folder (QStandardPaths::AppDataLocation).
std::unique_ptr<HybridLog> createHybridLog();

} // namespace mebrix::system_audio
