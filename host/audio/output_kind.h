#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mebrix::host::audio {

// The word for an endpoint form factor (0 network device … 9 display, 10 and above unknown).
std::string outputKindWord(std::uint32_t formFactor);

// Form factors of the words' table.
enum FormFactor : std::uint32_t {
    kRemoteNetworkDevice = 0,
    kSpeakers = 1,
    kLineLevel = 2,
    kHeadphones = 3,
    kMicrophone = 4,
    kHeadset = 5,
    kHandset = 6,
    kUnknownDigitalPassthrough = 7,
    kSpdif = 8,
    kDigitalAudioDisplayDevice = 9,
    kUnknownFormFactor = 10,
};

} // namespace mebrix::host::audio
