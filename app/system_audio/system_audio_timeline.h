#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mebrix::system_audio {

// System audio placed on the microphone's time line (16 kHz): packets go where their capture time
// says, gaps of up to 2 s are filled with silence, larger ones restart the line, and the reader
// stays 150 ms behind the newest audio, jumping ahead when it falls more than 400 ms behind.
class SystemAudioTimeline {
public:
    static constexpr std::int64_t kLead = 2'400; // 150 ms
    static constexpr std::int64_t kMaxLag = 6'400; // 400 ms
    static constexpr std::int64_t kMaxGap = 32'000; // 2 s

    // samples: one poll; marks: pairs (offset into samples, capture time in 100 ns).
    void add(std::span<const std::int16_t> samples, std::span<const std::int64_t> marks);
    // The host's time in 100 ns.
    void advance(std::int64_t now);
    // Exactly `count` samples (none for count < 1); zeros where nothing is known.
    std::vector<std::int16_t> read(std::int64_t count);
    // "Systemton: gelesen …, gefuellt …, uebersprungen …, zu spaet …"
    QString report() const;

    std::int64_t base() const { return m_base; }
    std::int64_t end() const { return m_base + static_cast<std::int64_t>(m_buffer.size()); }
    std::int64_t readPosition() const { return m_readPosition; }
    bool started() const { return m_started; }
    std::int64_t now() const { return m_now; }
    std::int64_t readCount() const { return m_read; }
    std::int64_t filled() const { return m_filled; }
    std::int64_t skipped() const { return m_skipped; }
    std::int64_t late() const { return m_late; }

private:
    void append(std::span<const std::int16_t> samples, std::optional<std::int64_t> time);

    std::vector<std::int16_t> m_buffer;
    std::int64_t m_base = 0;
    std::int64_t m_readPosition = 0;
    bool m_started = false;
    std::int64_t m_now = 0;
    std::int64_t m_read = 0;
    std::int64_t m_filled = 0;
    std::int64_t m_skipped = 0;
    std::int64_t m_late = 0;
};

} // namespace mebrix::system_audio
