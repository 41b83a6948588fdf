#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <span>

namespace mebrix::host::audio {

// A complete 16-bit mono PCM WAV file (44-byte header and the samples, little-endian).
QByteArray wavBytes(std::span<const std::int16_t> samples, int sampleRate);

// Writes the file in one go, replacing an existing one. True only when every byte was written.
bool writeWav(const QString& path, std::span<const std::int16_t> samples, int sampleRate);

// Root mean square of samples / 32768; 0 for an empty track.
double trackLevel(std::span<const std::int16_t> samples);

} // namespace mebrix::host::audio
