#pragma once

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
    constexpr int rate = 16000;
    QByteArray pcm(qsizetype(seconds) * rate * 2, Qt::Uninitialized);
    auto* samples = reinterpret_cast<qint16*>(pcm.data());
    for (qsizetype i = 0; i < qsizetype(seconds) * rate; ++i) {
        const double t = double(i % rate) / rate;
        const double value
            = t > 0.1 && t < 0.5 ? 9000.0 * std::sin(2 * M_PI * 220.0 * double(i) / rate) : 0.0;
        samples[i] = qToLittleEndian(qint16(value));
    }
    QByteArray wav;
    const auto u32 = [&wav](quint32 v) {
        const quint32 le = qToLittleEndian(v);
        wav.append(reinterpret_cast<const char*>(&le), 4);
    };
    const auto u16 = [&wav](quint16 v) {
        const quint16 le = qToLittleEndian(v);
        wav.append(reinterpret_cast<const char*>(&le), 2);
    };
    wav.append("RIFF");
    u32(quint32(36 + pcm.size()));
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(quint32(pcm.size()));
    return wav + pcm;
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
