/*
 * Wraps a microphone capture and mixes the system audio into its stream. Chunks from the inner
 * microphone enter a queue that one coroutine at a time drains; it polls the system side, feeds
 * the time line and parks each chunk until the time line hands out the system samples for its
 * span. The pair is then measured, mixed, given to the probe and pushed to the output. If the
 * system side fails, the recording goes on with the microphone alone. Much of this suspends, so
 * code after a wait checks that the object, its output or its start generation still holds.
 */
#include "system_audio/hybrid_mic_capture.h"

#include "recording/recording_exception.h"
#include "recording/robust_mic_capture.h"
#include "settings/process_flags.h"
#include "system_audio/echo_measurement.h"

#include <QtEndian>

namespace mebrix::system_audio {

namespace {

// Two bytes make one little-endian sample. An odd last byte is dropped: 5 bytes give 2 samples.
std::vector<std::int16_t> samplesOf(const QByteArray& bytes)
{
    std::vector<std::int16_t> out(static_cast<std::size_t>(bytes.size() / 2));
    if (!out.empty()) // an empty vector may hand out a null pointer
        qFromLittleEndian<std::int16_t>(bytes.constData(), static_cast<qsizetype>(out.size()), out.data());
    return out;
}

// The buffer may start uninitialized because the conversion overwrites all of it.
QByteArray bytesOf(std::span<const std::int16_t> samples)
{
    QByteArray out(static_cast<qsizetype>(samples.size() * 2), Qt::Uninitialized);
    if (!samples.empty())
        qToLittleEndian<std::int16_t>(samples.data(), static_cast<qsizetype>(samples.size()), out.data());
    return out;
}

// A start that a stop overtook.
recording::MicUnavailableException startStopped()
{
    return recording::MicUnavailableException(QStringLiteral("Start abgebrochen, die Aufnahme wurde beendet"));
}

QString modeName(hybrid::HybridMode mode)
{
    const auto name = hybrid::hybridModeName(mode);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

} // namespace

HybridMicCapture::HybridMicCapture(std::unique_ptr<recording::MicCapture> inner,
    std::unique_ptr<SystemAudioCapture> system, std::unique_ptr<HybridLog> log,
    std::unique_ptr<HybridProbe> probe, QObject* parent)
    : MicCapture(parent)
    , m_inner(inner.release())
    , m_system(std::move(system))
    , m_log(std::move(log))
    , m_probe(std::move(probe))
{
    // The unique_ptr gave up ownership above, so from here the Qt parent deletes the inner
    // capture. It must not be null.
    m_inner->setParent(this);
    m_waitingTimer.setSingleShot(true);
    m_waitingTimer.setInterval(kWaitingPollMs);
    connect(&m_waitingTimer, &QTimer::timeout, this, &HybridMicCapture::onWaitingTimer);
}

HybridMicCapture::~HybridMicCapture()
{
    // Cuts the inner stream off before the members its handlers use are destroyed.
    for (const auto& c : m_innerConnections)
        disconnect(c);
}

// The requested rate is ignored: the microphone is opened at kRate and the result says so. The
// returned stream stays owned by this object until closeOutput().
QCoro::Task<recording::MicStream> HybridMicCapture::start(int, std::optional<QString> deviceId)
{
    QPointer<HybridMicCapture> self(this);
    // A stop (or a new start) while this one waits moves the generation on.
    const int generation = ++m_generation;
    // While this is set, stop() does not touch the microphone; it moves the generation on and
    // leaves the undoing to this coroutine.
    m_starting = true;
    std::optional<recording::MicStream> opened;
    try {
        auto starting = m_inner->start(kRate, deviceId);
        opened = co_await std::move(starting);
    } catch (...) {
        // A newer start may own the flag by now, so only the current generation clears it.
        if (self && generation == m_generation)
            m_starting = false;
        throw;
    }
    const recording::MicStream inner = *opened;
    if (!self)
        co_return recording::MicStream {};
    // The stop that overtook this start ended only the system side, so the microphone just opened
    // is closed here.
    if (generation != m_generation) {
        auto stopping = m_inner->stop();
        co_await std::move(stopping);
        throw startStopped();
    }
    m_position = 0;
    m_timeline = SystemAudioTimeline {};
    m_waiting.clear();
    m_waitingTimer.stop();
    // The first lead line in the log is compared with the smallest lead, and the cleared time
    // below lets it through without the spacing.
    m_loggedLead = SystemAudioTimeline::kMinLead;
    m_leadLoggedAt.reset();
    m_loggedLost = 0;

    OutputDeviceKind kind = OutputDeviceKind::unknown;
    std::optional<OutputDeviceKind> started;
    // Trouble on the system side must not cost the recording: an exception counts as no system
    // audio with an unknown output device. The device kind is asked for separately only when
    // start() gave none, because a successful start already returns it.
    try {
        auto startingSystem = m_system->start();
        started = co_await std::move(startingSystem);
        if (!self)
            co_return recording::MicStream {};
        if (!started && generation == m_generation) {
            auto asking = m_system->outputKind();
            kind = co_await std::move(asking);
            if (!self)
                co_return recording::MicStream {};
        }
    } catch (...) {
        if (!self)
            co_return recording::MicStream {};
        started.reset();
        kind = OutputDeviceKind::unknown;
    }
    if (generation != m_generation) {
        // Stopped while the host started: what was started goes again (the system side may have
        // come up after the stop looked at it).
        auto stoppingSystem = m_system->stop();
        co_await std::move(stoppingSystem);
        if (!self)
            co_return recording::MicStream {};
        auto stopping = m_inner->stop();
        co_await std::move(stopping);
        throw startStopped();
    }
    // From here stop() takes its full path. Nothing suspends between this point and the return, so
    // the set-up below is not interleaved with another coroutine.
    m_starting = false;
    m_running = true;
    m_systemAvailable = started.has_value();
    // Keeps the outcome of the start, while m_systemAvailable falls when the system audio is lost
    // later.
    m_systemStartedAtStart = m_systemAvailable;
    if (started)
        kind = *started;

    m_mode = hybrid::HybridMode::mixed;
    // Without system audio the system part stays silent from the first sample.
    m_mixer.jumpTo(m_systemAvailable ? hybrid::HybridMode::mixed : hybrid::HybridMode::micOnly);

    // The log is started before the first line() because IoHybridLog replaces its lines in
    // start().
    m_log->start(kind, m_systemAvailable);
    m_probe->start();
    m_log->line(QStringLiteral("Wahl des Nutzers: mixed"));
    m_log->line(QStringLiteral("Feste Betriebsart: ") + modeName(m_mode));
    if (!m_systemAvailable)
        m_log->line(QStringLiteral("Systemton nicht verfuegbar, Aufnahme laeuft nur mit Mikrofon"));

    m_output = std::make_unique<recording::ChunkStream>();
    // Connections left from an earlier start would deliver chunks twice.
    for (const auto& c : m_innerConnections)
        disconnect(c);
    m_innerConnections.clear();
    if (inner.chunks) {
        m_innerConnections << connect(
            inner.chunks, &recording::ChunkStream::chunk, this, &HybridMicCapture::onInnerChunk);
        // An error is only passed on; the output stays open until the inner stream finishes or
        // stop() runs.
        m_innerConnections << connect(
            inner.chunks, &recording::ChunkStream::error, this, [this](const QString& reason) {
                if (m_output)
                    m_output->fail(reason);
            });
        m_innerConnections << connect(
            inner.chunks, &recording::ChunkStream::finished, this, [this] { closeOutput(); });
    }
    raiseRevision();
    co_return recording::MicStream { m_output.get(), kRate };
}

void HybridMicCapture::onInnerChunk(const QByteArray& pcm16)
{
    if (!m_output || !m_running)
        return;
    // A chunk that arrives while a drain is suspended is picked up by that drain's loop. A second
    // drain would let two polls overlap and could swap chunks.
    m_queue.enqueue(pcm16);
    if (!m_draining)
        drain();
}

QCoro::Task<> HybridMicCapture::drain(bool poll)
{
    // One chunk at a time, in arrival order, although each waits for its poll; a poll for the
    // waiting chunks takes its turn like a chunk, so that the polls' answers stay in order.
    QPointer<HybridMicCapture> self(this);
    m_draining = true;
    if (poll) {
        auto polling = pollWaiting();
        co_await std::move(polling);
        if (!self)
            co_return;
    }
    while (!m_queue.isEmpty()) {
        auto processing = process(m_queue.dequeue());
        co_await std::move(processing);
        if (!self)
            co_return;
    }
    // Cleared only once the queue is empty. If chunks still wait for system audio, the timer armed
    // next leads to another drain with a poll.
    m_draining = false;
    armWaitingTimer();
}

void HybridMicCapture::armWaitingTimer()
{
    if (m_running && m_output && !m_waiting.empty())
        m_waitingTimer.start(); // restarts: it fires only once the microphone stays quiet
    else
        m_waitingTimer.stop();
}

// Lets waiting chunks go out when the microphone delivers nothing more; otherwise they would sit
// until its next chunk.
void HybridMicCapture::onWaitingTimer()
{
    // A running drain re-arms the timer when it is done.
    if (m_draining || !m_running || !m_output || m_waiting.empty())
        return;
    drain(true);
}

QCoro::Task<> HybridMicCapture::pollWaiting()
{
    if (!m_output || !m_systemAvailable)
        co_return;
    QPointer<HybridMicCapture> self(this);
    auto taking = m_system->take();
    const SystemAudioChunk chunk = co_await std::move(taking);
    // A stop may have closed the output during the wait, so the conditions from the top are tested
    // again.
    if (!self || !m_output || !m_systemAvailable)
        co_return;
    if (!chunk.healthy) {
        systemAudioLost();
        co_return;
    }
    // The host's clock tells whether the lead has passed, its audio whether the span arrived.
    m_timeline.advance(chunk.now);
    m_timeline.add(chunk.samples, chunk.marks);
    release(false);
    logTimeline(false);
}

// A paused chunk goes out as silence, one with healthy system audio is parked in m_waiting, and
// one without goes out at once with an empty system part.
QCoro::Task<> HybridMicCapture::process(QByteArray pcm16)
{
    if (!m_output)
        co_return;
    std::vector<std::int16_t> microphone = samplesOf(pcm16);
    if (m_paused) {
        // Silence, after what still waits; the time line counts the samples so that its mapping
        // holds across the pause.
        release(true);
        m_timeline.pass(static_cast<std::int64_t>(microphone.size()));
        // The system part may be empty because a paused chunk uses only the microphone's length.
        emitChunk(microphone, {}, true);
        co_return;
    }
    if (m_systemAvailable) {
        QPointer<HybridMicCapture> self(this);
        auto taking = m_system->take();
        const SystemAudioChunk chunk = co_await std::move(taking);
        if (!self || !m_output)
            co_return;
        if (chunk.healthy) {
            m_timeline.advance(chunk.now);
            m_timeline.add(chunk.samples, chunk.marks);
            // The time line is told of a chunk exactly when it is parked, in the same order.
            // release() relies on this when it pairs each answer with the front of m_waiting.
            m_timeline.microphone(static_cast<std::int64_t>(microphone.size()));
            m_waiting.push_back(std::move(microphone));
            // The rest of a burst is mapped first: an earlier arrival can still move its chunks.
            if (m_queue.isEmpty())
                release(false);
            logTimeline(false);
            co_return;
        }
        if (m_systemAvailable)
            systemAudioLost();
    }
    // Older chunks go first to keep the order. After a loss systemAudioLost() has already emptied
    // the list, and this call does nothing.
    release(true);
    emitChunk(microphone, {}, false);
}

// Without force it stops at the first chunk whose system samples are not ready, even if later ones
// wait, so the output keeps the arrival order. With force the time line is asked not to hold out
// for samples still to come.
void HybridMicCapture::release(bool force)
{
    while (!m_waiting.empty() && m_output) {
        auto system = m_timeline.takeReady(force);
        if (!system)
            return;
        const std::vector<std::int16_t> microphone = std::move(m_waiting.front());
        m_waiting.pop_front();
        emitChunk(microphone, *system, false);
    }
}

// The output gets as many samples as the microphone gave: a paused chunk of 160 samples becomes
// 320 zero bytes. Paused chunks skip measuring, mixing and the probe and do not advance
// m_position, which therefore counts unpaused samples only.
void HybridMicCapture::emitChunk(
    std::span<const std::int16_t> microphone, std::span<const std::int16_t> system, bool paused)
{
    if (!m_output)
        return;
    if (paused) {
        m_output->push(QByteArray(static_cast<qsizetype>(microphone.size() * 2), '\0'));
        return;
    }
    // Runs before the mix, so the levels it logs are the mixer's from before this chunk, and
    // m_position still points at the chunk's start.
    measure(microphone, system);
    if (!m_output)
        return;
    const std::vector<std::int16_t> mixed = m_mixer.mix(microphone, system);
    m_probe->write(microphone, mixed, system);
    m_output->push(bytesOf(mixed));
    m_position += static_cast<std::int64_t>(microphone.size());
    raiseRevision();
}

void HybridMicCapture::logTimeline(bool final)
{
    // Whole milliseconds, cut off: at 16000 samples a second 40 samples show as 2.
    const auto ms = [](std::int64_t samples) { return QString::number(samples * 1000 / kRate); };
    if (m_timeline.microphoneLost() != m_loggedLost) {
        m_log->line(QStringLiteral("Mikrofon: %1 ms Ton fehlen, Zuordnung zum Systemton folgt")
                .arg(ms(m_timeline.microphoneLost() - m_loggedLost)));
        m_loggedLost = m_timeline.microphoneLost();
    }
    const std::int64_t lead = m_timeline.lead();
    // Changes below a millisecond would log the same number twice.
    if (lead * 1000 / kRate == m_loggedLead * 1000 / kRate)
        return;
    // A lead that moves with every poll would flood the log: its latest value every 2 s.
    const std::int64_t now = m_timeline.now();
    // A skipped change leaves m_loggedLead alone, so the next line spans everything since the last
    // one logged. The final call passes the spacing but still says nothing if the millisecond
    // value is unchanged.
    if (!final && m_leadLoggedAt && now - *m_leadLoggedAt < kLeadLogSpacing)
        return;
    m_leadLoggedAt = now;
    m_log->line(QStringLiteral("Vorlauf %1 ms statt %2 ms (Systemton %3 ms spaet, Mikrofon %4 ms spaet)")
            .arg(ms(lead), ms(m_loggedLead), ms(m_timeline.systemLateness()),
                ms(m_timeline.microphoneLateness())));
    m_loggedLead = lead;
}

// Gathers chunks until a window is full and then measures all of them, so a window may run over:
// with 1000-sample chunks and a limit of 2500 it holds 3000. Without system audio the system side
// stays empty and the result is no statement.
void HybridMicCapture::measure(std::span<const std::int16_t> microphone, std::span<const std::int16_t> system)
{
    m_measureMicrophone.insert(m_measureMicrophone.end(), microphone.begin(), microphone.end());
    m_measureSystem.insert(m_measureSystem.end(), system.begin(), system.end());
    if (static_cast<std::int64_t>(m_measureMicrophone.size()) < kWindowSamples)
        return;
    const std::vector<std::int16_t> micWindow = std::move(m_measureMicrophone);
    const std::vector<std::int16_t> systemWindow = std::move(m_measureSystem);
    // A moved-from vector has no guaranteed content, so both are emptied before the next window.
    m_measureMicrophone.clear();
    m_measureSystem.clear();
    const EchoMeasurement echo = measureEcho(micWindow, systemWindow);
    ++m_windows;
    // Early windows and those without a share are logged each time, later ones only after
    // kLogSpacing. Skipped windows are counted too, so the numbers in the log can jump.
    const bool log = m_position < kLogEveryWindowUntil || !echo.share || !m_lastLoggedAt
        || m_position - *m_lastLoggedAt >= kLogSpacing;
    if (!log)
        return;
    m_lastLoggedAt = m_position;
    QString text = QStringLiteral("Fenster %1: Echoanteil ").arg(m_windows);
    text += echo.share ? QString::number(*echo.share * 100.0, 'f', 1) + QStringLiteral(" %")
                       : QStringLiteral("keine Aussage");
    text += QStringLiteral(", Mikrofon ") + QString::number(m_mixer.microphoneLevel(), 'f', 4);
    text += QStringLiteral(", Systemton ") + QString::number(m_mixer.systemLevel(), 'f', 4);
    text += QStringLiteral(", Betriebsart ") + modeName(m_mode);
    // Where the echo sits behind the system audio, for checking the alignment.
    if (echo.lag)
        text += QStringLiteral(", Versatz %1 ms").arg(QString::number(*echo.lag * 1000.0 / kRate, 'f', 1));
    m_log->line(text);
}

void HybridMicCapture::systemAudioLost()
{
    // Falls first, so that later chunks take the microphone-only path; the next start() decides
    // afresh.
    m_systemAvailable = false;
    // What waits gets what arrived; no more will come.
    release(true);
    // Not awaited: the microphone's chunks need not wait for the system side to wind down.
    m_system->stop();
    m_log->line(QStringLiteral("Systemton ausgefallen, weiter nur mit Mikrofon"));
    raiseRevision();
}

void HybridMicCapture::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    // Read when a chunk is processed, not when it arrives, so chunks already queued follow the new
    // state as well.
    m_paused = paused;
    m_log->line(paused ? QStringLiteral("Pause an") : QStringLiteral("Pause aus"));
    raiseRevision();
}

void HybridMicCapture::raiseRevision()
{
    ++m_revision;
    Q_EMIT revisionChanged();
}

void HybridMicCapture::closeOutput()
{
    if (!m_output)
        return;
    // m_output is emptied before end() runs, so a handler that leads back here finds nothing to
    // close. Deletion is deferred because the stream may still be in the middle of a signal.
    auto output = std::move(m_output);
    output->end();
    output.release()->deleteLater();
}

// Acts by state: an unfinished start is only overtaken, a running recording is wound down in
// order, and anything else returns at once.
QCoro::Task<> HybridMicCapture::stop()
{
    if (m_starting) {
        // The start sees the new generation and undoes what it started.
        ++m_generation;
        m_starting = false;
        auto stoppingSystem = m_system->stop();
        co_await std::move(stoppingSystem);
        co_return;
    }
    if (!m_running)
        co_return;
    QPointer<HybridMicCapture> self(this);
    // Falls before the first wait, so a second stop() returns and late microphone chunks are
    // ignored.
    m_running = false;
    m_waitingTimer.stop();
    for (const auto& c : m_innerConnections)
        disconnect(c);
    m_innerConnections.clear();
    // A drain that is suspended now finds no further chunk when it resumes.
    m_queue.clear();
    auto stoppingSystem = m_system->stop();
    co_await std::move(stoppingSystem);
    if (!self)
        co_return;
    m_systemAvailable = false;
    // The chunks still waiting for system audio belong to the recording.
    release(true);
    // Comes after the release and before close(), which writes the file: a line added later would
    // miss it. The output is closed after the release too, since release() emits nothing without
    // one.
    logTimeline(true);
    m_log->line(m_timeline.report());
    m_log->close();
    m_probe->close();
    closeOutput();
    auto stopping = m_inner->stop();
    // No member is used after this wait, so the object need not be checked again.
    co_await std::move(stopping);
}

// The inner capture is disposed only after stop() has finished with it.
QCoro::Task<> HybridMicCapture::dispose()
{
    QPointer<HybridMicCapture> self(this);
    auto stopping = stop();
    co_await std::move(stopping);
    if (!self)
        co_return;
    auto disposing = m_inner->dispose();
    co_await std::move(disposing);
}

QCoro::Task<QList<recording::AudioInputDevice>> HybridMicCapture::listDevices()
{
    auto listing = m_inner->listDevices();
    co_return co_await std::move(listing);
}

std::unique_ptr<recording::MicCapture> createRecordingCapture(
    embedding::Messenger& messenger, bool systemAudio, bool probe)
{
    auto microphone = recording::createRecordingMicCapture();
    // Without system audio the plain microphone is returned, with no log, and `probe` has no
    // effect.
    if (!systemAudio)
        return microphone;
    // The probe is used without a null check, so createHybridProbe() has to return an object for
    // false as well.
    return std::make_unique<HybridMicCapture>(std::move(microphone),
        std::make_unique<SystemAudioCapture>(messenger), createHybridLog(), createHybridProbe(probe));
}

std::function<std::unique_ptr<recording::MicCapture>()> recordingCaptureFactory(
    embedding::Messenger& messenger)
{
    // The messenger is held by reference and must outlive the factory. The flags are read at each
    // call, so a change applies to the next capture made.
    return [&messenger] {
        return createRecordingCapture(
            messenger, settings::ProcessFlags::systemAudioOn(), settings::ProcessFlags::hybridProbeOn());
    };
}

} // namespace mebrix::system_audio
