#pragma once

#include <QString>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace mebrix::system_audio {

// System audio placed on the microphone's time line (16 kHz): packets go where their capture time
// says, gaps of up to 2 s are filled with silence, larger ones restart the line.
//
// Each microphone chunk is mapped onto the line by its arrival on the host clock: its last sample
// sits kAlignment behind the earliest arrival seen between the mapping's first and third second
// (chunks can come late, never early; a device's first second can bring more than real time),
// then by its count, as the line places the system audio of one device clock. When an earlier
// arrival moves the mapping back, the chunks still waiting move with it: a burst of chunks that
// arrive together is consecutive audio and is placed back to back, ending at the newest arrival. That mapping alone
// decides which system audio goes with which microphone sample, so the echo's delay between the
// two does not move with the lead; it moves on only when the microphone stays late for a second
// (audio lost in the microphone's path), by what was lost.
//
// The lead is how far behind the host clock the line may be read: a chunk waits for the system
// audio of its span until that has arrived or the lead has passed. It follows how late system
// audio arrives (up at once, down by 50 ms per second once the lateness has stayed lower for
// 3 s), between kMinLead and kMaxLead; a chunk that arrived late itself waits less. Audio later
// than kMaxLead is counted as late and not heard.
class SystemAudioTimeline {
public:
    static constexpr std::int64_t kRate = 16'000;
    // Where the microphone's audio sits behind its earliest arrival.
    static constexpr std::int64_t kAlignment = 800; // 50 ms
    static constexpr std::int64_t kMinLead = 2'400; // 150 ms
    // The longest wait for system audio: what the recording's stream falls behind at most.
    static constexpr std::int64_t kMaxLead = 16'000; // 1 s
    // Kept above the latest arrival measured, for the poll's own spacing.
    static constexpr std::int64_t kLeadMargin = 800; // 50 ms
    static constexpr std::int64_t kLeadHold = 48'000; // 3 s
    static constexpr std::int64_t kLeadFallPerSecond = 800; // 50 ms
    // A microphone this late for this long has lost audio: its mapping moves on.
    static constexpr std::int64_t kMicGap = 1'600; // 100 ms
    static constexpr std::int64_t kMicGapConfirm = 16'000; // 1 s
    // The mapping starts afresh after kMicSettleSkip and follows earlier arrivals until kMicSettle.
    static constexpr std::int64_t kMicSettleSkip = 16'000; // 1 s
    static constexpr std::int64_t kMicSettle = 48'000; // 3 s
    static constexpr std::int64_t kMaxGap = 32'000; // 2 s
    // Kept behind the last read, so a mapping that moves back a little reads audio again.
    static constexpr std::int64_t kHistory = 2'400;

    // samples: one poll; marks: pairs (offset into samples, capture time in 100 ns).
    void add(std::span<const std::int16_t> samples, std::span<const std::int64_t> marks);
    // The host's time in 100 ns.
    void advance(std::int64_t now);

    // A microphone chunk of `count` samples arrived (at the time of the last advance()).
    void microphone(std::int64_t count);
    // The system audio for the oldest waiting microphone chunk (exactly its length, zeros where
    // nothing is known), once its span has arrived or the lead has passed, or at once with `force`;
    // none while it waits or when nothing waits.
    std::optional<std::vector<std::int16_t>> takeReady(bool force = false);
    // Microphone samples that are not mixed (a pause): they keep the mapping without a read.
    void pass(std::int64_t count);
    std::size_t waiting() const { return m_waiting.size(); }
    // microphone(count), then its system audio at once.
    std::vector<std::int16_t> read(std::int64_t count);

    // "Systemton: gelesen …, gefuellt …, uebersprungen …, zu spaet …, Vorlauf … bis … ms"
    QString report() const;

    std::int64_t base() const { return m_base; }
    std::int64_t end() const { return m_base + static_cast<std::int64_t>(m_buffer.size()); }
    // The end of the newest span read.
    std::int64_t readPosition() const { return m_readPosition; }
    bool started() const { return m_started; }
    std::int64_t now() const { return m_now; }
    std::int64_t readCount() const { return m_read; }
    std::int64_t filled() const { return m_filled; }
    std::int64_t skipped() const { return m_skipped; }
    std::int64_t late() const { return m_late; }
    std::int64_t lead() const { return m_lead; }
    std::int64_t maxLead() const { return m_maxLeadSeen; }
    // How late the newest system audio was at the last poll, and the last microphone chunk against
    // the earliest arrival (samples).
    std::int64_t systemLateness() const { return m_systemLateness; }
    std::int64_t microphoneLateness() const { return m_microphoneLateness; }
    // Microphone audio lost on the way, by which the mapping moved on.
    std::int64_t microphoneLost() const { return m_microphoneLost; }

private:
    struct Span {
        std::int64_t from;
        std::int64_t to;
        bool mapped; // false: no clock and no audio yet, read as silence
        std::int64_t micEnd; // microphone samples up to the chunk's end
    };

    void append(std::span<const std::int16_t> samples, std::optional<std::int64_t> time);
    void measureSystem();
    void adaptLead(std::int64_t need);
    void remapWaiting();
    std::vector<std::int16_t> readSpan(Span span);

    std::vector<std::int16_t> m_buffer;
    std::int64_t m_base = 0;
    std::int64_t m_readPosition = 0;
    bool m_started = false;
    std::int64_t m_now = 0;
    std::int64_t m_read = 0;
    std::int64_t m_filled = 0;
    std::int64_t m_skipped = 0;
    std::int64_t m_late = 0;
    bool m_hasRead = false;

    // The microphone's mapping.
    std::int64_t m_micSamples = 0;
    std::int64_t m_passed = 0; // passed since the last read
    std::optional<std::int64_t> m_micOffset; // earliest (arrival - samples so far)
    std::int64_t m_micMappedAt = 0;
    bool m_micResettled = false;
    std::optional<std::int64_t> m_micLateSince;
    std::int64_t m_micLateMin = 0;
    std::int64_t m_microphoneLateness = 0;
    std::int64_t m_microphoneLost = 0;
    std::deque<Span> m_waiting;

    // The lead.
    std::int64_t m_lead = kMinLead;
    std::int64_t m_maxLeadSeen = kMinLead;
    std::int64_t m_systemLateness = 0;
    std::deque<std::pair<std::int64_t, std::int64_t>> m_needs; // (host time, need), falling needs
    std::int64_t m_lastNeeded = 0;
    std::int64_t m_lastFall = 0;
};

} // namespace mebrix::system_audio
