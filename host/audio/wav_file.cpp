/*
 * Builds a WAV image in memory, writes it to disk and measures a track's loudness. writeWav() gets
 * its bytes from wavBytes(), which fills a fixed header and then the samples.
 */
#include "host/audio/wav_file.h"

#include <QFile>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace mebrix::host::audio {

namespace {

void put32(char* at, std::uint32_t value)
{
    qToLittleEndian(value, at);
}

void put16(char* at, std::uint16_t value)
{
    qToLittleEndian(value, at);
}

} // namespace

QByteArray wavBytes(std::span<const std::int16_t> samples, int sampleRate)
{
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    // Left uninitialised because the header and sample loop write each byte.
    QByteArray out(44 + static_cast<qsizetype>(dataBytes), Qt::Uninitialized);
    char* p = out.data();
    std::memcpy(p, "RIFF", 4);
    // Counts what follows the first 8 bytes: 100 samples make 200 data bytes, 236 here and a
    // 244-byte file.
    put32(p + 4, dataBytes + 36);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    put32(p + 16, 16);
    put16(p + 20, 1);
    put16(p + 22, 1);
    put32(p + 24, static_cast<std::uint32_t>(sampleRate));
    // Bytes per second: 16000 Hz gives 32000.
    put32(p + 28, static_cast<std::uint32_t>(sampleRate) * 2);
    put16(p + 32, 2);
    put16(p + 34, 16);
    std::memcpy(p + 36, "data", 4);
    put32(p + 40, dataBytes);
    for (std::size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian(samples[i], p + 44 + 2 * i);
    return out;
}

bool writeWav(const QString& path, std::span<const std::int16_t> samples, int sampleRate)
{
    const QByteArray bytes = wavBytes(samples, sampleRate);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The flush counts too, since a full disk may show only when buffered bytes go out.
    const bool complete = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return complete;
}

double trackLevel(std::span<const std::int16_t> samples)
{
    if (samples.empty())
        return 0.0;
    double sum = 0.0;
    for (const std::int16_t s : samples) {
        // Dividing by 32768 maps -32768 to exactly -1.0.
        const double v = s / 32768.0;
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

} // namespace mebrix::host::audio
