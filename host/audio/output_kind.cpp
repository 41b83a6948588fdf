/*
 * Uses the form factor as an index into a table of ten German words: 1 gives Lautsprecher, and 10
 * or above gives unbekannt.
 */
#include "host/audio/output_kind.h"

#include <array>

namespace mebrix::host::audio {

std::string outputKindWord(std::uint32_t formFactor)
{
    static constexpr std::array<std::string_view, 10> kWords { "Netzwerkgeraet", "Lautsprecher",
        "Line-Ausgang", "Kopfhoerer", "Mikrofon", "Headset", "Telefonhoerer", "Digital", "SPDIF",
        "Bildschirm" };
    if (formFactor < kWords.size())
        return std::string(kWords[formFactor]);
    return "unbekannt";
}

} // namespace mebrix::host::audio
