#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <thread>
#include <vector>

struct pa_simple;

namespace mebrix::testing {

// Plays a call into two sinks at once: what the speakers play, and what the microphone hears
// (the near side and the speakers' echo, mixed by the test beforehand so that the echo's delay is
// exact). Both streams are written in lockstep from one thread with the same buffering; the
// sound server may still start them apart, so a lead-in of silence measures how far apart they
// play (from the server's latencies) and the early one is held back by that much before the
// tracks begin. What the server adds between them during the call is read and reported.
class CallPlayer {
public:
    // Mono 16-bit tracks of equal length at `rate`.
    CallPlayer(const QString& speakerSink, const QString& microphoneFeed, std::vector<std::int16_t> speakers,
        std::vector<std::int16_t> microphone, int rate);
    ~CallPlayer();
    CallPlayer(const CallPlayer&) = delete;
    CallPlayer& operator=(const CallPlayer&) = delete;

    QString error() const { return m_error; }
    bool isFinished() const { return m_finished.load(); }
    // Seconds of the tracks handed to the server so far; they play this much later.
    double secondsWritten() const { return static_cast<double>(m_written.load()) / m_rate; }
    static double bufferSeconds();
    // Silence played before the tracks (the tracks' first sample plays this much later, plus the
    // correction).
    static double leadInSeconds();
    // The skew found in the lead-in, by which the early stream was held back (ms).
    double correctedMs() const { return m_corrected; }
    // How much later the microphone's feed plays than the speakers for the same sample, in ms:
    // averaged over the run, and around a moment of the tracks (within a second of it). When one
    // stream slips against the other mid-run, the readings around that moment show it. Read them
    // once the player has finished.
    double skewMs() const;
    double skewNearMs(double trackSeconds) const;

private:
    void play();
    bool leadIn();

    std::vector<std::int16_t> m_speakers;
    std::vector<std::int16_t> m_microphone;
    int m_rate;
    pa_simple* m_speakerStream = nullptr;
    pa_simple* m_microphoneStream = nullptr;
    QString m_error;
    std::atomic<bool> m_finished { false };
    std::atomic<bool> m_stop { false };
    std::atomic<long long> m_written { 0 };
    double m_corrected = 0;
    struct SkewReading {
        double trackSeconds;
        double skewMs;
    };
    std::vector<SkewReading> m_skews;
    std::thread m_thread;
};

} // namespace mebrix::testing
