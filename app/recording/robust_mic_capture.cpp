/*
 * Relays the chunks of an inner capture into one outer stream that stays the same while the inner
 * microphone is stopped and reopened. start() opens the inner capture and attaches its stream;
 * onChunk() then stamps the time and forwards the audio. tick() compares those stamps with the
 * clock, pushes silence into a gap and launches reopen(), which attaches the next inner stream.
 * m_running gates these steps, so stop() clears it before it waits for anything. The object may be
 * deleted while a coroutine is suspended, which is why several of them hold a QPointer and test it
 * before touching members again.
 */
#include "recording/robust_mic_capture.h"

#include "recording/record_mic_capture.h"
#include "recording/recording_exception.h"

#include <QPointer>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace mebrix::recording {

std::unique_ptr<MicCapture> createRecordingMicCapture()
{
    return std::make_unique<RobustMicCapture>(createMicCapture());
}

// Lookup covers the capture itself and its direct children, so a robust capture nested deeper is
// not found. Null gives null.
RobustMicCapture* robustMicIn(MicCapture* capture)
{
    if (auto* robust = qobject_cast<RobustMicCapture*>(capture))
        return robust;
    // A wrapping capture (the hybrid one) holds the robust capture as its child.
    return capture ? capture->findChild<RobustMicCapture*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

RobustMicCapture::RobustMicCapture(std::unique_ptr<MicCapture> inner, QObject* parent)
    : RobustMicCapture(std::move(inner), Timing { {}, true }, parent)
{
}

RobustMicCapture::RobustMicCapture(std::unique_ptr<MicCapture> inner, Timing timing, QObject* parent)
    : MicCapture(parent)
    , m_inner(std::move(inner))
    , m_now(std::move(timing.now))
    , m_ownTimer(timing.ownTimer)
{
    m_clock.start();
    m_watchdog.setInterval(kWatchdogMs);
    m_watchdog.setTimerType(Qt::PreciseTimer);
    connect(&m_watchdog, &QTimer::timeout, this, &RobustMicCapture::tick);
}

RobustMicCapture::~RobustMicCapture()
{
    // Members are destroyed after this body, so the connections are cut first: the inner capture
    // must not deliver into an object that is already going away.
    m_running = false;
    for (const auto& c : m_innerConnections)
        disconnect(c);
}

qint64 RobustMicCapture::now() const
{
    return m_now ? m_now() : m_clock.elapsed();
}

// The requested sample rate is ignored: the inner capture is asked for 16000 Hz, and the silence
// arithmetic in tick() relies on that. The returned stream belongs to this object and lives until
// stop() ends it.
QCoro::Task<MicStream> RobustMicCapture::start(int, std::optional<QString> deviceId)
{
    QPointer<RobustMicCapture> self(this);
    // A stop while the microphone opens moves the generation on; this start then ends as failed.
    const int generation = ++m_generation;
    m_starting = true;
    std::optional<MicStream> opened;
    try {
        auto starting = m_inner->start(16000, deviceId);
        opened = co_await std::move(starting);
    } catch (...) {
        // After a stop the generation differs, and m_starting may already belong to a newer start,
        // so it is left alone.
        if (self && generation == m_generation)
            m_starting = false;
        throw;
    }
    const MicStream inner = *opened;
    if (!self)
        co_return MicStream {};
    // The inner capture opened although stop() was called in the meantime, so it has to be closed
    // again here before the start fails.
    if (generation != m_generation) {
        auto stopping = m_inner->stop();
        co_await std::move(stopping);
        throw MicUnavailableException(u"Die Aufnahme wurde beendet."_s);
    }
    m_starting = false;
    m_running = true;
    m_failures = 0;
    if (m_health != MicHealth::ok)
        setHealth(MicHealth::ok);
    // Both stamps begin now: the microphone gets the full 2 s for its first chunk, and a first gap
    // is measured from the start.
    m_lastChunk = now();
    m_lastFill = now();
    // With no earlier reopen on record, the first stall can reopen at once instead of waiting out
    // the 3 s spacing.
    m_lastReopen.reset();
    m_outer = std::make_unique<ChunkStream>();
    attach(inner.chunks);
    if (m_ownTimer)
        m_watchdog.start();
    co_return MicStream { m_outer.get(), 16000 };
}

// Replaces the inner stream the capture listens to. The old connections go first so that a late
// chunk of the previous stream cannot mix with the new one. A null stream leaves nothing
// connected, and the watchdog then sees a stall.
void RobustMicCapture::attach(ChunkStream* stream)
{
    for (const auto& c : m_innerConnections)
        disconnect(c);
    m_innerConnections.clear();
    if (!stream)
        return;
    m_innerConnections << connect(stream, &ChunkStream::chunk, this, &RobustMicCapture::onChunk);
    // An error or the end of the inner stream is a stall; the outer stream goes on.
    m_innerConnections << connect(
        stream, &ChunkStream::error, this, [this](const QString&) { m_lastChunk.reset(); });
    // An empty m_lastChunk counts as a stall in the next tick(), without waiting for the 2 s to
    // pass.
    m_innerConnections << connect(stream, &ChunkStream::finished, this, [this] { m_lastChunk.reset(); });
}

void RobustMicCapture::onChunk(const QByteArray& pcm16)
{
    if (!m_outer || !m_running)
        return;
    m_lastChunk = now();
    // Real audio covers the time up to now, so silence for a later gap is counted from here.
    m_lastFill = m_lastChunk;
    // Audio after a reported loss means that a microphone works again, which the user still has to
    // be told.
    if (m_health == MicHealth::lost)
        setHealth(MicHealth::switched);
    m_failures = 0;
    m_outer->push(pcm16);
}

// Does nothing while chunks are recent. With the last chunk at 10000 ms, a tick at 11800 returns,
// and one at 12000 fills 2000 ms. The next at 12200 adds just 200 ms, because m_lastFill has moved
// on while m_lastChunk has not. Filling continues while a reopen is under way.
void RobustMicCapture::tick()
{
    if (!m_running || !m_outer)
        return;
    const qint64 t = now();
    if (m_lastChunk && t - *m_lastChunk < kStallMs)
        return;
    // Silence keeps the outer stream in real time across the gap.
    const qint64 ms = m_lastFill ? t - *m_lastFill : 0;
    if (ms > 0) {
        // 16 samples of 2 bytes make 32 bytes per millisecond, so the count cannot split a sample:
        // 2000 ms give 64000 bytes, pushed as two pieces of 32000.
        qint64 bytes = ms * 16000 / 1000 * 2;
        if (bytes > 0) {
            // Stamped before the pushes, so that a tick() reached from a listener does not fill
            // the same gap twice.
            m_lastFill = t;
            // A long stall (a suspended computer) comes as many pieces of one shared buffer, never
            // as one allocation of the whole gap.
            static const QByteArray piece(qsizetype(kFillPieceBytes), '\0');
            QPointer<RobustMicCapture> self(this);
            // A listener may stop or delete the capture during a push, so both pointers are tested
            // before each piece.
            while (bytes > 0 && self && m_outer) {
                const qint64 size = std::min(bytes, kFillPieceBytes);
                m_outer->push(size == kFillPieceBytes ? piece : piece.first(qsizetype(size)));
                bytes -= size;
            }
            if (!self)
                return;
        }
    }
    if (!m_running || !m_outer)
        return;
    // One reopen runs at a time, and attempts begin at least 3 s apart: after one at 12000 ms the
    // next comes at 15000 at the earliest.
    if (m_reopening || (m_lastReopen && t - *m_lastReopen < kReopenSpacingMs))
        return;
    m_lastReopen = t;
    reopen();
}

// Started by tick() without being awaited, so failures of the inner capture are swallowed here and
// show up through the health instead. m_reopening stays set until the end and keeps tick() from
// starting a second run.
QCoro::Task<> RobustMicCapture::reopen()
{
    QPointer<RobustMicCapture> self(this);
    m_reopening = true;
    try {
        // The old capture is stopped before a new one is opened. A failure does not matter, since
        // the device may already be gone.
        auto stopping = m_inner->stop();
        co_await std::move(stopping);
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!m_running) {
        m_reopening = false;
        co_return;
    }
    std::optional<MicStream> stream;
    try {
        auto starting = m_inner->start(16000, std::nullopt); // the system default
        stream = co_await std::move(starting);
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!m_running) {
        // Stopped while the microphone reopened: leave nothing running.
        if (stream) {
            auto stopping = m_inner->stop();
            co_await std::move(stopping);
            if (!self)
                co_return;
        }
        m_reopening = false;
        co_return;
    }
    if (stream) {
        attach(stream->chunks);
        // The new microphone gets a fresh 2 s to deliver before it counts as stalled.
        m_lastChunk = now();
        m_failures = 0;
        if (m_health != MicHealth::switched)
            setHealth(MicHealth::switched);
    } else {
        ++m_failures;
        // The third failure in a row reports the loss. If each attempt fails quickly, they run
        // about 2, 5 and 8 s after the last chunk, so the loss shows after about 8 s. Attempts go
        // on afterwards.
        if (m_failures > 2 && m_health != MicHealth::lost)
            setHealth(MicHealth::lost);
    }
    m_reopening = false;
}

// Emits even when the value stays the same, so callers compare first. The state is written before
// the signal, and listeners read the new health.
void RobustMicCapture::setHealth(MicHealth health)
{
    m_health = health;
    ++m_healthChanges;
    Q_EMIT healthChanged();
}

// Dismissing the notice clears just the switched state; a lost microphone remains reported.
void RobustMicCapture::acknowledge()
{
    if (m_health == MicHealth::switched)
        setHealth(MicHealth::ok);
}

QCoro::Task<> RobustMicCapture::stop()
{
    // A start is still waiting for the microphone. The new generation makes it fail when it
    // resumes, and there is no outer stream to end yet.
    if (m_starting) {
        ++m_generation;
        m_starting = false;
        auto stopping = m_inner->stop();
        co_await std::move(stopping);
        co_return;
    }
    if (!m_running)
        co_return;
    QPointer<RobustMicCapture> self(this);
    // Cleared before any wait, so that a pending reopen() sees it on resuming and closes what it
    // opened.
    m_running = false;
    m_watchdog.stop();
    for (const auto& c : m_innerConnections)
        disconnect(c);
    m_innerConnections.clear();
    if (m_outer) {
        // Taken out of the member before end(), so that code called from a listener finds no outer
        // stream. deleteLater() keeps the object alive until its own signal has been handled.
        auto outer = std::move(m_outer);
        outer->end();
        outer.release()->deleteLater();
    }
    try {
        auto stopping = m_inner->stop();
        co_await std::move(stopping);
    } catch (...) {
    }
    (void)self;
}

QCoro::Task<> RobustMicCapture::dispose()
{
    QPointer<RobustMicCapture> self(this);
    auto stopping = stop();
    co_await std::move(stopping);
    if (!self)
        co_return;
    auto disposing = m_inner->dispose();
    co_await std::move(disposing);
}

QCoro::Task<QList<AudioInputDevice>> RobustMicCapture::listDevices()
{
    auto listing = m_inner->listDevices();
    co_return co_await std::move(listing);
}

} // namespace mebrix::recording
