#pragma once

#include <string_view>

namespace mebrix::hybrid {

// How a hybrid recording combines its sources: the microphone alone, or microphone and system audio.
enum class HybridMode { micOnly, mixed };

// The mode's name as it appears in the hybrid log ("micOnly", "mixed").
constexpr std::string_view hybridModeName(HybridMode mode)
{
    return mode == HybridMode::mixed ? std::string_view("mixed") : std::string_view("micOnly");
}

} // namespace mebrix::hybrid
