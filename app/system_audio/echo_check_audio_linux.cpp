/*
 * Plays the check sound and records microphone and output through PulseAudio, then lines both
 * tracks up. The outer playAndRecord starts a PulseCheckRun on a worker thread; that run connects,
 * picks the devices, opens three streams, waits until they are ready and only then plays. Its
 * waits go through iterate, which also looks at the shared cancel flag, so freeing the audio
 * object ends the run at its next turn. Failures travel as Failed inside the run, as CheckOutcome
 * across the threads and as EchoCheckFailure to the caller.
 */
#include "system_audio/echo_check.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <pulse/pulseaudio.h>
#include <string>

namespace mebrix::system_audio {

namespace {

using CheckClock = std::chrono::steady_clock;
using FailureKind = EchoCheckFailure::Kind;

struct CheckOutcome {
    EchoCheckTracks tracks;
    std::optional<FailureKind> failure;
    std::string detail;
};

struct Failed {
    FailureKind kind;
    std::string detail;
};

struct SourceFacts {
    bool found = false;
    bool monitor = false;
    std::string monitorOf; // for a sink: the source that records what it plays
};

// One run of the check on a main loop of its own, on a worker thread: the sound server's client
// library may block, and the app's event loop must not.
class PulseCheckRun {
public:
    PulseCheckRun(const std::atomic_bool& cancelled)
        : m_cancelled(cancelled)
    {
    }
    PulseCheckRun(const PulseCheckRun&) = delete;
    PulseCheckRun& operator=(const PulseCheckRun&) = delete;

    ~PulseCheckRun()
    {
        // Streams go before the context and the context before the loop, because each is built on
        // the next. The run can fail at any stage, so whatever was not created yet is still null
        // and is skipped.
        for (pa_stream* stream : { m_microphone, m_output, m_playback }) {
            if (stream) {
                pa_stream_disconnect(stream);
                pa_stream_unref(stream);
            }
        }
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_mainloop_free(m_loop);
    }

    EchoCheckTracks run(
        const std::vector<std::int16_t>& sound, const std::optional<std::string>& microphoneId)
    {
        connect();
        const auto [sink, source] = defaults();
        if (sink.empty())
            throw Failed { FailureKind::noOutput, "Kein Ausgabegeraet eingestellt" };
        // What is played gets recorded from the sink's monitor source, so a sink without one
        // cannot be checked.
        const SourceFacts sinkFacts = sinkInfo(sink);
        if (!sinkFacts.found || sinkFacts.monitorOf.empty())
            throw Failed { FailureKind::noOutput, "Das Ausgabegeraet ist nicht erreichbar" };
        std::string microphone;
        // A chosen microphone that the server does not know falls back to the default source; a
        // chosen one that turns out to be a monitor is refused below instead.
        if (microphoneId && sourceInfo(*microphoneId).found)
            microphone = *microphoneId;
        if (microphone.empty())
            microphone = source;
        // Without a microphone the server's default source is often the output's own monitor: it
        // would "hear" the sound perfectly.
        const SourceFacts microphoneFacts = microphone.empty() ? SourceFacts {} : sourceInfo(microphone);
        if (!microphoneFacts.found || microphoneFacts.monitor)
            throw Failed { FailureKind::noMicrophone, "Kein Mikrofon vorhanden" };

        m_microphone = openRecord("Echo-Pruefung Mikrofon", microphone, false);
        m_output = openRecord("Echo-Pruefung Ausgabe", sinkFacts.monitorOf, true);
        m_playback = openPlayback(sink);
        waitReady();
        return playAndRecord(sound);
    }

private:
    // One turn of the main loop. Callbacks run only in here, on this thread, which is why the
    // locals they write to need no lock. The poll waits at most 10000 µs, so the cancel flag and
    // the callers' deadlines are looked at about every 10 ms even when the server is silent.
    void iterate()
    {
        if (m_cancelled)
            throw Failed { FailureKind::noOutput, "abgebrochen" };
        if (pa_mainloop_prepare(m_loop, 10000) < 0 || pa_mainloop_poll(m_loop) < 0
            || pa_mainloop_dispatch(m_loop) < 0)
            throw Failed { FailureKind::noOutput, "Die Verbindung zum Tonsystem ist abgebrochen" };
    }

    // Makes an asynchronous request blocking by turning the loop until the operation no longer
    // runs, so callers can read the result their callback filled. It takes over the operation's
    // reference and releases it on the normal path and on the throwing ones.
    void finish(pa_operation* operation, FailureKind kind)
    {
        if (!operation)
            throw Failed { kind, pa_strerror(pa_context_errno(m_context)) };
        const auto deadline = CheckClock::now() + std::chrono::seconds(5);
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
            if (CheckClock::now() > deadline) {
                // Cancelling keeps the callback from firing later into the caller's local result,
                // which is gone once this exception leaves.
                pa_operation_cancel(operation);
                pa_operation_unref(operation);
                throw Failed { kind, "Das Tonsystem antwortet nicht" };
            }
            try {
                iterate();
            } catch (...) {
                pa_operation_cancel(operation);
                pa_operation_unref(operation);
                throw;
            }
        }
        pa_operation_unref(operation);
    }

    void connect()
    {
        m_loop = pa_mainloop_new();
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Mebrix");
        if (!m_context || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            throw Failed { FailureKind::noOutput, "Kein Tonsystem erreichbar" };
        // A failed or ended connection is reported at once, while one that is merely slow gets 5
        // seconds.
        const auto deadline = CheckClock::now() + std::chrono::seconds(5);
        while (true) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY)
                return;
            if (!PA_CONTEXT_IS_GOOD(state) || CheckClock::now() > deadline)
                throw Failed { FailureKind::noOutput, "Kein Tonsystem erreichbar" };
            iterate();
        }
    }

    std::pair<std::string, std::string> defaults()
    {
        std::pair<std::string, std::string> names;
        pa_operation* operation = pa_context_get_server_info(
            m_context,
            [](pa_context*, const pa_server_info* info, void* data) {
                // The info belongs to the library and is valid only during the callback, so the
                // names are copied. A missing default leaves its name empty, which run tests for.
                auto* out = static_cast<std::pair<std::string, std::string>*>(data);
                if (info && info->default_sink_name)
                    out->first = info->default_sink_name;
                if (info && info->default_source_name)
                    out->second = info->default_source_name;
            },
            &names);
        finish(operation, FailureKind::noOutput);
        return names;
    }

    SourceFacts sinkInfo(const std::string& name)
    {
        SourceFacts facts;
        pa_operation* operation = pa_context_get_sink_info_by_name(
            m_context, name.c_str(),
            [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                auto* out = static_cast<SourceFacts*>(data);
                // The callback comes with eol 0 for an entry and with another value and no entry
                // at the end or on an error, so for an unknown name found stays false.
                if (eol == 0 && info) {
                    out->found = true;
                    if (info->monitor_source_name)
                        out->monitorOf = info->monitor_source_name;
                }
            },
            &facts);
        finish(operation, FailureKind::noOutput);
        return facts;
    }

    SourceFacts sourceInfo(const std::string& name)
    {
        SourceFacts facts;
        pa_operation* operation = pa_context_get_source_info_by_name(
            m_context, name.c_str(),
            [](pa_context*, const pa_source_info* info, int eol, void* data) {
                auto* out = static_cast<SourceFacts*>(data);
                if (eol == 0 && info) {
                    out->found = true;
                    out->monitor = info->monitor_of_sink != PA_INVALID_INDEX;
                }
            },
            &facts);
        finish(operation, FailureKind::noMicrophone);
        return facts;
    }

    static pa_sample_spec sampleFormat()
    {
        pa_sample_spec format {};
        format.format = PA_SAMPLE_S16LE;
        format.rate = kEchoCheckRate;
        format.channels = 1;
        return format;
    }

    // The output flag only picks which kind of failure is reported. The destructor looks after the
    // stream once run has stored it; until then this method must release it itself, as it does
    // when connecting fails.
    pa_stream* openRecord(const char* name, const std::string& source, bool output)
    {
        const pa_sample_spec format = sampleFormat();
        pa_stream* stream = pa_stream_new(m_context, name, &format, nullptr);
        const FailureKind kind = output ? FailureKind::noOutput : FailureKind::noMicrophone;
        if (!stream)
            throw Failed { kind, pa_strerror(pa_context_errno(m_context)) };
        // The value -1 leaves a field to the server; only the fragment size is set here: 16000 /
        // 50 = 320 samples of 2 bytes, so 640 bytes.
        pa_buffer_attr attributes;
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = static_cast<std::uint32_t>(-1);
        attributes.prebuf = static_cast<std::uint32_t>(-1);
        attributes.minreq = static_cast<std::uint32_t>(-1);
        attributes.fragsize = kEchoCheckRate / 50 * 2; // 20 ms
        // The clocks of both recordings are read while they run, to line them up afterwards.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY
            | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(stream, source.c_str(), &attributes, flags) < 0) {
            pa_stream_unref(stream);
            throw Failed { kind, pa_strerror(pa_context_errno(m_context)) };
        }
        return stream;
    }

    pa_stream* openPlayback(const std::string& sink)
    {
        const pa_sample_spec format = sampleFormat();
        pa_stream* stream = pa_stream_new(m_context, "Echo-Pruefung", &format, nullptr);
        if (!stream)
            throw Failed { FailureKind::noOutput, pa_strerror(pa_context_errno(m_context)) };
        pa_buffer_attr attributes;
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = kEchoCheckRate / 10 * 2; // 100 ms ahead
        attributes.prebuf = static_cast<std::uint32_t>(-1);
        attributes.minreq = static_cast<std::uint32_t>(-1);
        attributes.fragsize = static_cast<std::uint32_t>(-1);
        if (pa_stream_connect_playback(
                stream, sink.c_str(), &attributes, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr)
            < 0) {
            pa_stream_unref(stream);
            throw Failed { FailureKind::noOutput, pa_strerror(pa_context_errno(m_context)) };
        }
        return stream;
    }

    // Tells a lost microphone from a lost output by the kind it throws. Streams still being
    // created count as good, so waitReady can call this before they are ready.
    void checkStreams()
    {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(m_microphone)))
            throw Failed { FailureKind::noMicrophone, "Das Mikrofon liess sich nicht oeffnen" };
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(m_output))
            || !PA_STREAM_IS_GOOD(pa_stream_get_state(m_playback)))
            throw Failed { FailureKind::noOutput, "Das Ausgabegeraet liess sich nicht oeffnen" };
    }

    void waitReady()
    {
        const auto deadline = CheckClock::now() + std::chrono::seconds(5);
        while (pa_stream_get_state(m_microphone) != PA_STREAM_READY
            || pa_stream_get_state(m_output) != PA_STREAM_READY
            || pa_stream_get_state(m_playback) != PA_STREAM_READY) {
            checkStreams();
            if (CheckClock::now() > deadline)
                throw Failed { FailureKind::noOutput, "Das Tonsystem oeffnet die Geraete nicht" };
            iterate();
        }
    }

    // Appends what the stream has ready. Each fragment must be dropped after the peek, holes
    // included, or the next peek would return the same one; an empty buffer has nothing to drop
    // and ends the loop.
    static void readFrom(pa_stream* stream, std::vector<std::int16_t>& into)
    {
        while (pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                return;
            const std::size_t samples = bytes / sizeof(std::int16_t);
            const std::size_t at = into.size();
            into.resize(at + samples);
            // A hole (data lost in the server) reads as silence, so both clocks stay in step.
            if (data)
                std::memcpy(into.data() + at, data, samples * sizeof(std::int16_t));
            pa_stream_drop(stream);
        }
    }

    // Plays and records in one loop: it waits for data from both recordings, writes the sound
    // piece by piece, asks for a drain and keeps recording for the tail. Afterwards the tracks are
    // shifted against each other and cut to equal length.
    EchoCheckTracks playAndRecord(const std::vector<std::int16_t>& sound)
    {
        std::vector<std::int16_t> microphone;
        std::vector<std::int16_t> output;
        // Where the microphone's clock stands against the output's, sampled while both run.
        std::vector<double> offsets;
        std::size_t written = 0;
        bool drained = false;
        bool draining = false;
        std::size_t outputAtDrain = 0;
        constexpr std::size_t tail = kEchoCheckRate * 3 / 10; // echoes up to 300 ms still arrive
        // A busy sound server plays slower than real time; give it room.
        const auto deadline = CheckClock::now() + std::chrono::seconds(20);
        // Both tracks need 4800 samples more than the output had at the drain: if it had 30000
        // then, the loop ends once both hold at least 34800.
        while (!drained || output.size() < outputAtDrain + tail || microphone.size() < outputAtDrain + tail) {
            if (CheckClock::now() > deadline)
                throw Failed { FailureKind::noOutput, "Die Ausgabe spielt nicht ab" };
            iterate();
            checkStreams();
            readFrom(m_microphone, microphone);
            readFrom(m_output, output);
            // The sound starts once both recordings run, so all of it is heard.
            if (microphone.empty() || output.empty())
                continue;
            // Both clocks are read in the same turn, so their difference is the microphone's lead
            // over the output in microseconds. A reading fails while no timing has arrived from
            // the server yet and is then left out.
            pa_usec_t microphoneTime = 0;
            pa_usec_t outputTime = 0;
            if (pa_stream_get_time(m_microphone, &microphoneTime) == 0
                && pa_stream_get_time(m_output, &outputTime) == 0)
                offsets.push_back(static_cast<double>(microphoneTime) - static_cast<double>(outputTime));
            if (written < sound.size()) {
                const std::size_t room = pa_stream_writable_size(m_playback);
                if (room == static_cast<std::size_t>(-1))
                    throw Failed { FailureKind::noOutput, "Die Ausgabe nimmt nichts an" };
                // Writes no more than the buffer takes now; the rest follows in later turns. The
                // room is in bytes, so 3200 free bytes hold 1600 samples.
                const std::size_t samples = std::min(room / sizeof(std::int16_t), sound.size() - written);
                if (samples > 0) {
                    if (pa_stream_write(m_playback, sound.data() + written, samples * sizeof(std::int16_t),
                            nullptr, 0, PA_SEEK_RELATIVE)
                        < 0)
                        throw Failed { FailureKind::noOutput, "Die Ausgabe nimmt nichts an" };
                    written += samples;
                }
            } else if (!draining) {
                // The flag keeps the drain a single request although the loop comes through here
                // again. The operation can be released right away, since the library holds its own
                // reference until the callback has set drained.
                draining = true;
                pa_operation* operation = pa_stream_drain(
                    m_playback, [](pa_stream*, int, void* data) { *static_cast<bool*>(data) = true; },
                    &drained);
                if (!operation)
                    throw Failed { FailureKind::noOutput, "Die Ausgabe spielt nicht ab" };
                pa_operation_unref(operation);
            }
            // The output track is not empty at this point, so 0 can stand for "not set yet" and
            // the mark is taken only once.
            if (drained && outputAtDrain == 0)
                outputAtDrain = output.size();
        }
        if (offsets.empty())
            throw Failed { FailureKind::noOutput, "Die Uhren der Aufnahmen sind unbekannt" };
        // The median: single readings can be off while the server is busy.
        std::nth_element(offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t>(offsets.size() / 2),
            offsets.end());
        const double offsetUs = offsets[offsets.size() / 2];
        // Microseconds to samples: a microphone 20000 µs ahead gives 20000 * 16000 / 1e6 = 320
        // samples, cut from its start; a negative value cuts the output instead.
        const auto shift = static_cast<long long>(std::llround(offsetUs * kEchoCheckRate / 1e6));
        // The microphone's sample i + shift was taken with the output's sample i.
        EchoCheckTracks tracks;
        // The count is capped at the track's length, so a shift longer than the recording empties
        // it instead of erasing past its end.
        const auto cut = [](std::vector<std::int16_t>& samples, long long count) {
            const auto n = static_cast<std::size_t>(
                std::min<long long>(count, static_cast<long long>(samples.size())));
            samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n));
        };
        if (shift > 0)
            cut(microphone, shift);
        else
            cut(output, -shift);
        const std::size_t length = std::min(microphone.size(), output.size());
        microphone.resize(length);
        output.resize(length);
        tracks.microphone = std::move(microphone);
        tracks.output = std::move(output);
        return tracks;
    }

    const std::atomic_bool& m_cancelled;
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_microphone = nullptr;
    pa_stream* m_output = nullptr;
    pa_stream* m_playback = nullptr;
};

class PulseEchoCheckAudio final : public EchoCheckAudio {
public:
    PulseEchoCheckAudio() = default;
    PulseEchoCheckAudio(const PulseEchoCheckAudio&) = delete;
    PulseEchoCheckAudio& operator=(const PulseEchoCheckAudio&) = delete;
    // Only raises the flag and does not wait for the worker, so a run may still be winding down
    // afterwards.
    ~PulseEchoCheckAudio() override { *m_cancelled = true; }

    QCoro::Task<EchoCheckTracks> playAndRecord(
        std::vector<std::int16_t> sound, std::optional<QString> microphoneId) override
    {
        std::optional<std::string> microphone;
        if (microphoneId)
            microphone = microphoneId->toStdString();
        // The flag is shared: the run may outlive this object by a moment.
        std::shared_ptr<std::atomic_bool> cancelled = m_cancelled;
        QFuture<CheckOutcome> future = QtConcurrent::run([sound = std::move(sound), microphone, cancelled] {
            CheckOutcome outcome;
            // Failed is caught on the worker and carried as data. The run is destroyed within this
            // block, so its streams and loop are freed on the thread that used them.
            try {
                PulseCheckRun run(*cancelled);
                outcome.tracks = run.run(sound, microphone);
            } catch (const Failed& failed) {
                outcome.failure = failed.kind;
                outcome.detail = failed.detail;
            }
            return outcome;
        });
        // From here on only locals are used, so nothing of this object, which may be gone by now,
        // is touched.
        CheckOutcome outcome = co_await std::move(future);
        if (outcome.failure)
            throw EchoCheckFailure(*outcome.failure, outcome.detail);
        co_return std::move(outcome.tracks);
    }

private:
    std::shared_ptr<std::atomic_bool> m_cancelled = std::make_shared<std::atomic_bool>(false);
};

} // namespace

std::unique_ptr<EchoCheckAudio> createEchoCheckAudio()
{
    return std::make_unique<PulseEchoCheckAudio>();
}

} // namespace mebrix::system_audio
