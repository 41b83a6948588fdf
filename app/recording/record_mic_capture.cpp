/*
 * Wraps a MicRecorder as a capture with one recording at a time. start() asks for permission,
 * resolves the wished device against the current list and awaits the recorder, whose standard
 * exceptions surface as MicUnavailableException; a refused permission has its own type. m_running
 * is set before the await, so it covers the opening phase as well, and stop() clears it before it
 * reaches the recorder.
 */
#include "recording/record_mic_capture.h"

#include "recording/recording_contract.h"
#include "recording/recording_exception.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace mebrix::recording {

std::unique_ptr<MicCapture> createMicCapture()
{
    return std::make_unique<RecordMicCapture>(std::make_unique<QtMicRecorder>());
}

RecordMicCapture::RecordMicCapture(std::unique_ptr<MicRecorder> recorder, QObject* parent)
    : MicCapture(parent)
    , m_recorder(std::move(recorder))
{
}

RecordMicCapture::~RecordMicCapture()
{
    if (m_recorder && m_running)
        m_recorder->stop();
}

QCoro::Task<MicStream> RecordMicCapture::start(int, std::optional<QString> deviceId)
{
    if (m_running)
        throw MicUnavailableException(u"Es laeuft schon eine Aufnahme."_s);
    if (!m_recorder)
        throw MicUnavailableException(u"Die Aufnahmequelle wurde freigegeben."_s);
    bool allowed = false;
    try {
        allowed = m_recorder->hasPermission();
    } catch (const std::exception& e) {
        throw MicUnavailableException(QString::fromUtf8(e.what()));
    }
    if (!allowed)
        throw MicPermissionDeniedException();

    std::optional<QString> device;
    if (deviceId && !deviceId->isEmpty()) {
        try {
            QStringList ids;
            for (const auto& d : m_recorder->inputDevices())
                ids << d.id;
            device = resolveDeviceId(deviceId, ids);
        } catch (...) {
            device.reset(); // listing failed: the system default
        }
    }
    QPointer<RecordMicCapture> self(this);
    // Counts as running while it opens: a second start is refused, a stop ends it.
    m_running = true;
    ChunkStream* stream = nullptr;
    std::exception_ptr failure;
    try {
        auto starting = m_recorder->start(RecorderConfig {}, device);
        stream = co_await std::move(starting);
    } catch (...) {
        failure = std::current_exception();
    }
    // The object may have been destroyed during the await, so this comes before any member is
    // touched; failure and stream live in the coroutine frame.
    if (!self)
        throw MicUnavailableException(u"Die Aufnahmequelle wurde freigegeben."_s);
    if (failure) {
        m_running = false;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            throw MicUnavailableException(QString::fromUtf8(e.what()));
        }
    }
    if (!m_running) {
        // Stopped while it opened.
        m_recorder->stop();
        throw MicUnavailableException(u"Die Aufnahme wurde beendet."_s);
    }
    // The rate passed in is not used: the default RecorderConfig records at 16000, and the stream
    // is labelled with the same number.
    co_return MicStream { stream, 16000 };
}

QCoro::Task<> RecordMicCapture::stop()
{
    if (!m_running)
        co_return;
    // Cleared first, so the capture counts as stopped even when the recorder throws, which is
    // swallowed.
    m_running = false;
    try {
        m_recorder->stop();
    } catch (...) {
    }
}

QCoro::Task<> RecordMicCapture::dispose()
{
    auto stopping = stop();
    co_await std::move(stopping);
    // From here on start() throws and listDevices() returns an empty list.
    m_recorder.reset();
}

QCoro::Task<QList<AudioInputDevice>> RecordMicCapture::listDevices()
{
    QList<AudioInputDevice> out;
    if (!m_recorder)
        co_return out;
    try {
        // A device with a blank label is shown by its id.
        for (const auto& d : m_recorder->inputDevices())
            out.append({ d.id, d.label.trimmed().isEmpty() ? d.id : d.label });
    } catch (...) {
        // An error leaves an empty list rather than a partial one.
        out.clear();
    }
    co_return out;
}

} // namespace mebrix::recording
