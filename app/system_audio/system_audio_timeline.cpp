#include "system_audio/system_audio_timeline.h"

#include <algorithm>

namespace mebrix::system_audio {

namespace {

std::int64_t toSamples(std::int64_t time100ns)
{
    return time100ns * 16000 / 10'000'000;
}

} // namespace

void SystemAudioTimeline::add(std::span<const std::int16_t> samples, std::span<const std::int64_t> marks)
{
    if (samples.empty())
        return;
    const auto count = static_cast<std::int64_t>(samples.size());
    const std::size_t pairs = marks.size() / 2;
    if (pairs == 0) {
        append(samples, std::nullopt);
        return;
    }
    for (std::size_t i = 0; i < pairs; ++i) {
        const std::int64_t from = marks[2 * i];
        const std::int64_t to = i + 1 < pairs ? marks[2 * (i + 1)] : count;
        if (from >= 0 && to <= count && from < to)
            append(samples.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)),
                marks[2 * i + 1]);
    }
}

void SystemAudioTimeline::append(std::span<const std::int16_t> samples, std::optional<std::int64_t> time)
{
    std::int64_t target = end();
    if (time)
        target = std::max(*time <= 0 ? 0 : toSamples(*time), end());
    const std::int64_t gap = target - end();
    if (gap > kMaxGap) {
        m_buffer.clear();
        m_base = target;
    } else if (gap > 0) {
        m_buffer.insert(m_buffer.end(), static_cast<std::size_t>(gap), 0);
        m_filled += gap;
    }
    // Where this packet starts on the line (after the fill or the restart).
    const std::int64_t packetStart = end();
    m_buffer.insert(m_buffer.end(), samples.begin(), samples.end());
    // Audio for places the reader has passed already comes too late to be heard.
    if (m_started && packetStart < m_readPosition)
        m_late += std::min(m_readPosition - packetStart, static_cast<std::int64_t>(samples.size()));
}

void SystemAudioTimeline::advance(std::int64_t now)
{
    if (now > 0)
        m_now = std::max(m_now, toSamples(now));
}

std::vector<std::int16_t> SystemAudioTimeline::read(std::int64_t count)
{
    if (count < 1)
        return {};
    const std::int64_t newest = std::max(end(), m_now);
    if (!m_started) {
        if (end() == 0)
            return std::vector<std::int16_t>(static_cast<std::size_t>(count), 0);
        m_readPosition = std::max<std::int64_t>(newest - kLead, 0);
        m_started = true;
    }
    if (m_readPosition + count + kMaxLag < newest) {
        const std::int64_t target = newest - kLead;
        if (target > m_readPosition) {
            m_skipped += target - m_readPosition;
            m_readPosition = target;
        }
    }
    std::vector<std::int16_t> out(static_cast<std::size_t>(count), 0);
    const auto size = static_cast<std::int64_t>(m_buffer.size());
    // Copy the part of [readPosition, readPosition + count) that lies inside the buffer.
    const std::int64_t from = std::max(m_readPosition, m_base);
    const std::int64_t to = std::min(m_readPosition + count, m_base + size);
    if (from < to)
        std::copy(m_buffer.begin() + (from - m_base), m_buffer.begin() + (to - m_base),
            out.begin() + (from - m_readPosition));
    m_readPosition += count;
    m_read += count;
    const std::int64_t dropTo = std::min(m_readPosition, end());
    if (dropTo > m_base) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + (dropTo - m_base));
        m_base = dropTo;
    }
    return out;
}

QString SystemAudioTimeline::report() const
{
    return QStringLiteral("Systemton: gelesen %1, gefuellt %2, uebersprungen %3, zu spaet %4")
        .arg(m_read)
        .arg(m_filled)
        .arg(m_skipped)
        .arg(m_late);
}

} // namespace mebrix::system_audio
