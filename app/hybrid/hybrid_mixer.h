#pragma once

#include "hybrid/hybrid_mode.h"

#include <cstdint>
#include <span>
#include <vector>

namespace mebrix::hybrid {

// Levels microphone and system audio towards a common target level, adds them and soft-limits the
// sum. One per recording: it keeps the smoothed levels and the system gain from chunk to chunk.
// Not thread-safe; call it from one thread.
class HybridMixer {
public:
    explicit HybridMixer(int sampleRate = 16000, double targetLevel = 0.125, int fadeMs = 200);

    // Mixed chunk with the microphone's length; system samples beyond it are ignored, missing ones
    // count as silence. An empty microphone chunk gives an empty result and changes nothing.
    std::vector<std::int16_t> mix(
        std::span<const std::int16_t> microphone, std::span<const std::int16_t> system);
    // The same into a caller's buffer of the microphone's length (throws std::invalid_argument
    // otherwise); allocates nothing.
    void mixInto(std::span<const std::int16_t> microphone, std::span<const std::int16_t> system,
        std::span<std::int16_t> out);

    // Sets the system gain at once: 1 for mixed, 0 for micOnly.
    void jumpTo(HybridMode mode);
    // Lets the system gain glide to the mode's value over the fade time.
    void setMode(HybridMode mode);

    // Smoothed levels (root mean square at full scale 1.0) of the chunks mixed so far.
    double microphoneLevel() const { return m_microphoneLevel; }
    double systemLevel() const { return m_systemLevel; }
    double systemGain() const { return m_systemGain; }
    double systemGainTarget() const { return m_systemGainTarget; }

    // The limiter on the sum: values below 0.9 in magnitude pass, larger ones bend towards 1.
    static double softLimit(double value);

private:
    double levelingFactor(double level) const;

    double m_targetLevel;
    double m_fadeStep;
    double m_microphoneLevel = 0.0;
    double m_systemLevel = 0.0;
    double m_systemGain = 0.0;
    double m_systemGainTarget = 0.0;
};

} // namespace mebrix::hybrid
