#pragma once

#include <chrono>
#include <optional>

namespace mebrix::recording {

// Decides when the live view warns that the microphone delivers at the wrong pace: after three
// consecutive suspicious checks that do not improve, at least 4 s into the recording.
struct SampleRateWatch {
    int count = 0;
    std::optional<double> previousDeviation;

    void record(std::optional<int> observedRate, std::chrono::milliseconds elapsed, bool suspicious);
    void reset();
    bool showWarning() const { return count > 2; }
};

} // namespace mebrix::recording
