#pragma once

#include <span>
#include <vector>

namespace mebrix::host::audio {

// Band-limited sample-rate conversion of a mono float stream (windowed-sinc interpolation with a
// Kaiser window). The low-pass sits just below the lower Nyquist frequency, so converting 48 kHz to
// 16 kHz keeps speech intact and does not fold high tones back into the voice band, which plain
// interpolation or sample dropping would. State carries across calls, so packets of any length can
// be fed one after another.
class Resampler {
public:
    Resampler(double inputRate, double outputRate);

    double inputRate() const { return m_inputRate; }
    double outputRate() const { return m_outputRate; }
    // Input samples per output sample.
    double step() const { return m_step; }
    // Input samples the output lags behind the input (half the filter).
    int delay() const { return m_halfTaps; }

    // Converts `input` and appends the output samples to `output`. Output sample n of the stream
    // stands for input position n × step().
    void process(std::span<const float> input, std::vector<float>& output);
    // Forgets the history (a new stream starts at output position 0).
    void reset();
    // Output samples produced since construction or reset.
    long long produced() const { return m_produced; }

private:
    double m_inputRate;
    double m_outputRate;
    double m_step;
    int m_halfTaps;
    int m_phases;
    std::vector<float> m_table; // kernel at t = i / m_phases for i = 0 … m_halfTaps × m_phases + 1
    std::vector<float> m_buffer; // history and pending input
    double m_position = 0.0; // centre of the next output sample within m_buffer
    long long m_produced = 0;
};

} // namespace mebrix::host::audio
