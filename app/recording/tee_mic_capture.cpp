/*
 * Relays an inner capture's audio through a ChunkStream of its own, handing each chunk to the sink
 * on the way. start() wires the two streams together, detach() cuts the wiring, and the remaining
 * calls go to the inner capture, which may be destroyed first and is therefore checked before use.
 */
#include "recording/tee_mic_capture.h"

#include "recording/recording_exception.h"

namespace mebrix::recording {

TeeMicCapture::TeeMicCapture(MicCapture* inner, QObject* parent)
    : MicCapture(parent)
    , m_inner(inner)
{
}

TeeMicCapture::~TeeMicCapture()
{
    detach();
}

void TeeMicCapture::detach()
{
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
}

QCoro::Task<MicStream> TeeMicCapture::start(int sampleRate, std::optional<QString> deviceId)
{
    if (!m_inner)
        throw MicUnavailableException(QStringLiteral("Keine Aufnahmequelle"));
    QPointer<TeeMicCapture> self(this);
    auto starting = m_inner->start(sampleRate, std::move(deviceId));
    const MicStream inner = co_await std::move(starting);
    // The tee may be destroyed while the inner capture starts; no member can be touched then, and
    // the caller gets an empty stream.
    if (!self)
        co_return MicStream {};
    detach();
    // Destroys the stream an earlier start() handed out, so its MicStream must no longer be used.
    m_outer = std::make_unique<ChunkStream>();
    ChunkStream* outer = m_outer.get();
    if (inner.chunks) {
        // m_sink is read per chunk, so a sink set or cleared while recording applies from the next
        // one.
        m_connections << connect(
            inner.chunks, &ChunkStream::chunk, outer, [this, outer](const QByteArray& pcm) {
                if (m_sink)
                    m_sink(pcm);
                outer->push(pcm);
            });
        m_connections << connect(inner.chunks, &ChunkStream::error, outer, &ChunkStream::fail);
        m_connections << connect(inner.chunks, &ChunkStream::finished, outer, &ChunkStream::end);
    }
    co_return MicStream { outer, inner.sampleRate };
}

// Leaves the wiring in place: chunks or an end the inner capture emits while stopping still get
// through, whereas dispose() cuts it first.
QCoro::Task<> TeeMicCapture::stop()
{
    if (m_inner) {
        auto stopping = m_inner->stop();
        co_await std::move(stopping);
    }
}

QCoro::Task<> TeeMicCapture::dispose()
{
    detach();
    if (m_inner) {
        auto disposing = m_inner->dispose();
        co_await std::move(disposing);
    }
}

QCoro::Task<QList<AudioInputDevice>> TeeMicCapture::listDevices()
{
    if (!m_inner)
        co_return {};
    auto listing = m_inner->listDevices();
    co_return co_await std::move(listing);
}

bool TeeMicCapture::systemAudioStarted() const
{
    return m_inner && m_inner->systemAudioStarted();
}

} // namespace mebrix::recording
