#pragma once

#include "recording/wav_spool.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <cmath>

namespace mebrix::testing {

// A 16 kHz mono 16-bit WAV of `seconds`: a 220 Hz tone from 100 to 500 ms of every second
// (the emulator cuts that into one sentence per second), silence elsewhere.
inline QByteArray speechLikeWav(int seconds)
{
    constexpr int rate = recording::WavSpool::kSampleRate;
    QByteArray pcm(qsizetype(seconds) * rate * 2, Qt::Uninitialized);
    auto* samples = reinterpret_cast<qint16*>(pcm.data());
    for (qsizetype i = 0; i < qsizetype(seconds) * rate; ++i) {
        const double t = double(i % rate) / rate;
        const double value
            = t > 0.1 && t < 0.5 ? 9000.0 * std::sin(2 * M_PI * 220.0 * double(i) / rate) : 0.0;
        samples[i] = qToLittleEndian(qint16(value));
    }
    return recording::WavSpool::header(pcm.size()) + pcm;
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace mebrix::testing
