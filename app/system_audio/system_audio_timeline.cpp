#include "system_audio/system_audio_timeline.h"

#include <algorithm>

namespace mebrix::system_audio {

namespace {

std::int64_t toSamples(std::int64_t time100ns)
{
    return time100ns * 16000 / 10'000'000;
}

QString milliseconds(std::int64_t samples)
{
    return QString::number(samples * 1000 / SystemAudioTimeline::kRate);
}

} // namespace

void SystemAudioTimeline::add(std::span<const std::int16_t> samples, std::span<const std::int64_t> marks)
{
    if (!samples.empty()) {
        const auto count = static_cast<std::int64_t>(samples.size());
        const std::size_t pairs = marks.size() / 2;
        if (pairs == 0)
            append(samples, std::nullopt);
        for (std::size_t i = 0; i < pairs; ++i) {
            const std::int64_t from = marks[2 * i];
            const std::int64_t to = i + 1 < pairs ? marks[2 * (i + 1)] : count;
            if (from >= 0 && to <= count && from < to)
                append(samples.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)),
                    marks[2 * i + 1]);
        }
    }
    // Also a poll that brought nothing says how late the system audio is by now.
    measureSystem();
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
    if (m_hasRead && packetStart < m_readPosition)
        m_late += std::min(m_readPosition - packetStart, static_cast<std::int64_t>(samples.size()));
}

void SystemAudioTimeline::advance(std::int64_t now)
{
    if (now > 0)
        m_now = std::max(m_now, toSamples(now));
}

void SystemAudioTimeline::measureSystem()
{
    if (m_now <= 0 || end() <= 0)
        return;
    m_systemLateness = std::max<std::int64_t>(0, m_now - end());
    adaptLead(m_systemLateness + kLeadMargin);
}

void SystemAudioTimeline::adaptLead(std::int64_t need)
{
    need = std::clamp(need, kMinLead, kMaxLead);
    // The largest need of the last kLeadHold sits in front.
    while (!m_needs.empty() && m_needs.back().second <= need)
        m_needs.pop_back();
    m_needs.emplace_back(m_now, need);
    while (m_needs.front().first < m_now - kLeadHold)
        m_needs.pop_front();
    if (need >= m_lead) {
        m_lead = need;
        m_lastNeeded = m_now;
        m_lastFall = m_now;
    } else if (m_now - m_lastNeeded >= kLeadHold) {
        const std::int64_t fall = (m_now - m_lastFall) * kLeadFallPerSecond / kRate;
        if (fall > 0) {
            m_lead = std::max(m_needs.front().second, m_lead - fall);
            m_lastFall = m_now;
        }
    } else {
        m_lastFall = m_now;
    }
    m_maxLeadSeen = std::max(m_maxLeadSeen, m_lead);
}

void SystemAudioTimeline::microphone(std::int64_t count)
{
    if (count < 1)
        return;
    m_micSamples += count;
    const std::int64_t newest = std::max(end(), m_now);
    if (newest <= 0 && !m_micOffset) {
        m_waiting.push_back({ 0, count, false, m_micSamples });
        return;
    }
    const std::int64_t offset = newest - m_micSamples;
    const std::optional<std::int64_t> previousOffset = m_micOffset;
    if (!m_micOffset) {
        m_micOffset = offset;
        m_micMappedAt = newest;
    } else if (!m_micResettled && newest - m_micMappedAt >= kMicSettleSkip) {
        // A device's first second may bring more than real time (a buffered start): the earliest
        // arrival is looked for again after it.
        m_micResettled = true;
        m_micOffset = offset;
        m_micLateSince.reset();
    } else if (offset < *m_micOffset) {
        // Early while settling: the earlier chunks came late. Later: the microphone's clock runs
        // ahead of the host's, as the system audio's does when both come from one device clock;
        // its samples keep their count, as the line keeps the system audio's that comes early.
        if (newest - m_micMappedAt < kMicSettle)
            m_micOffset = offset;
        m_micLateSince.reset();
    } else {
        const std::int64_t late = offset - *m_micOffset;
        if (late > kMaxGap) {
            // Far too late to be a backlog: move on at once.
            *m_micOffset += late;
            m_microphoneLost += late;
            m_micLateSince.reset();
        } else if (late > kMicGap) {
            // A backlog is worked off within a moment; a microphone that stays late has lost audio.
            if (!m_micLateSince) {
                m_micLateSince = newest;
                m_micLateMin = late;
            }
            m_micLateMin = std::min(m_micLateMin, late);
            if (newest - *m_micLateSince >= kMicGapConfirm) {
                *m_micOffset += m_micLateMin;
                m_microphoneLost += m_micLateMin;
                m_micLateSince.reset();
            }
        } else {
            m_micLateSince.reset();
        }
    }
    m_started = true;
    m_microphoneLateness = std::max<std::int64_t>(0, offset - *m_micOffset);
    if (previousOffset && *m_micOffset < *previousOffset)
        remapWaiting();
    const std::int64_t to = m_micSamples + *m_micOffset - kAlignment;
    m_waiting.push_back({ to - count, to, true, m_micSamples });
}

void SystemAudioTimeline::remapWaiting()
{
    // Without this, every chunk of a burst would end at the newest arrival and all of them would
    // read the same piece of system audio.
    for (Span& span : m_waiting) {
        if (!span.mapped)
            continue;
        const std::int64_t count = span.to - span.from;
        span.to = span.micEnd + *m_micOffset - kAlignment;
        span.from = span.to - count;
    }
}

void SystemAudioTimeline::pass(std::int64_t count)
{
    if (count < 1)
        return;
    m_micSamples += count;
    m_passed += count;
}

std::optional<std::vector<std::int16_t>> SystemAudioTimeline::takeReady(bool force)
{
    if (m_waiting.empty())
        return std::nullopt;
    const Span span = m_waiting.front();
    if (span.mapped && !force) {
        const bool arrived = end() >= span.to;
        const bool due = m_now > 0 && m_now - span.to >= m_lead;
        if (!arrived && !due)
            return std::nullopt;
    }
    m_waiting.pop_front();
    if (!span.mapped)
        return std::vector<std::int16_t>(static_cast<std::size_t>(span.to - span.from), 0);
    return readSpan(span);
}

std::vector<std::int16_t> SystemAudioTimeline::readSpan(Span span)
{
    const std::int64_t count = span.to - span.from;
    if (m_hasRead && span.from > m_readPosition + m_passed)
        m_skipped += span.from - m_readPosition - m_passed;
    m_passed = 0;
    std::vector<std::int16_t> out(static_cast<std::size_t>(count), 0);
    const auto size = static_cast<std::int64_t>(m_buffer.size());
    // Copy the part of [from, to) that lies inside the buffer.
    const std::int64_t from = std::max(span.from, m_base);
    const std::int64_t to = std::min(span.to, m_base + size);
    if (from < to)
        std::copy(m_buffer.begin() + (from - m_base), m_buffer.begin() + (to - m_base),
            out.begin() + (from - span.from));
    m_readPosition = m_hasRead ? std::max(m_readPosition, span.to) : span.to;
    m_hasRead = true;
    m_read += count;
    std::int64_t dropTo = std::min(m_readPosition - kHistory, end());
    for (const Span& waiting : m_waiting)
        if (waiting.mapped)
            dropTo = std::min(dropTo, waiting.from);
    if (dropTo > m_base) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + (dropTo - m_base));
        m_base = dropTo;
    }
    return out;
}

std::vector<std::int16_t> SystemAudioTimeline::read(std::int64_t count)
{
    if (count < 1)
        return {};
    microphone(count);
    return takeReady(true).value_or(std::vector<std::int16_t>());
}

QString SystemAudioTimeline::report() const
{
    return QStringLiteral("Systemton: gelesen %1, gefuellt %2, uebersprungen %3, zu spaet %4, Vorlauf %5 bis %6 ms")
        .arg(m_read)
        .arg(m_filled)
        .arg(m_skipped)
        .arg(m_late)
        .arg(milliseconds(m_lead))
        .arg(milliseconds(m_maxLeadSeen));
}

} // namespace mebrix::system_audio
