#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace mebrix::system_audio {

// Separate WAV tracks of one hybrid recording (microphone, system audio, mix) for troubleshooting.
// Never affects the recording: file errors are swallowed and stop further writes.
class HybridProbe {
public:
    virtual ~HybridProbe() = default;
    virtual void start() = 0;
    virtual void write(std::span<const std::int16_t> microphone, std::span<const std::int16_t> mixed,
        std::span<const std::int16_t> system)
        = 0;
    virtual void close() = 0;
};

// Writes "mikrofon.wav", "systemton.wav" and "mischung.wav" into tonprobe/<stamp> in the data
// folder when enabled; at most 30 minutes; keeps the 5 newest folders.
class IoHybridProbe final : public HybridProbe {
public:
    static constexpr std::int64_t kMaxSamples = 28'800'000; // 30 min at 16 kHz
    static constexpr int kKeep = 5;
    using Clock = std::function<QDateTime()>;

    IoHybridProbe(QString dataFolder, bool enabled, Clock clock = {});
    ~IoHybridProbe() override;

    void start() override;
    void write(std::span<const std::int16_t> microphone, std::span<const std::int16_t> mixed,
        std::span<const std::int16_t> system) override;
    void close() override;

    bool isActive() const { return m_active; }
    QString folder() const { return m_folder; }
    // "20261215-093005"
    static QString folderName(const QDateTime& time);

private:
    void append(int file, std::span<const std::int16_t> samples);
    void closeFiles();

    QString m_dataFolder;
    bool m_enabled;
    Clock m_clock;
    QString m_folder;
    std::array<std::unique_ptr<QFile>, 3> m_files;
    std::array<std::uint32_t, 3> m_bytes {};
    bool m_active = false;
    std::int64_t m_samplesWritten = 0;
};

// The probe of this user's data folder, on when the probe setting is.
std::unique_ptr<HybridProbe> createHybridProbe(bool enabled);

} // namespace mebrix::system_audio
