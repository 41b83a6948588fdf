#include "recording/mic_recorder.h"

#include <QAudioSource>
#include <QMediaDevices>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace mebrix::recording {

QtMicRecorder::QtMicRecorder(QObject* parent)
    : MicRecorder(parent)
{
}

QtMicRecorder::~QtMicRecorder()
{
    stop();
}

bool QtMicRecorder::hasPermission()
{
    // Desktop Linux has no per-app microphone permission; the sound server decides.
    return true;
}

QList<AudioInputDevice> QtMicRecorder::inputDevices()
{
    QList<AudioInputDevice> out;
    for (const QAudioDevice& device : QMediaDevices::audioInputs())
        out.append({ QString::fromUtf8(device.id()), device.description() });
    return out;
}

ChunkStream* QtMicRecorder::start(const RecorderConfig& config, const std::optional<QString>& deviceId)
{
    stop();
    QAudioDevice device;
    if (deviceId) {
        for (const QAudioDevice& candidate : QMediaDevices::audioInputs()) {
            if (QString::fromUtf8(candidate.id()) == *deviceId)
                device = candidate;
        }
    }
    if (device.isNull())
        device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        throw std::runtime_error("Kein Eingabegeraet vorhanden");
    QAudioFormat format;
    format.setSampleRate(config.sampleRate);
    format.setChannelCount(config.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    m_source = std::make_unique<QAudioSource>(device, format);
    // About 100 ms of buffer: small chunks keep the live transcript close behind the speaker.
    m_source->setBufferSize(config.sampleRate * 2 / 10);
    m_io = m_source->start();
    if (!m_io || m_source->error() != QAudio::NoError) {
        m_source.reset();
        m_io = nullptr;
        throw std::runtime_error("Das Eingabegeraet liess sich nicht oeffnen");
    }
    m_device = device;
    m_odd.clear();
    m_stream = std::make_unique<ChunkStream>();
    connect(m_io, &QIODevice::readyRead, this, &QtMicRecorder::drain);
    connect(m_source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError && m_stream)
            m_stream->fail(u"Das Eingabegeraet meldet einen Fehler"_s);
    });
    return m_stream.get();
}

void QtMicRecorder::drain()
{
    if (!m_io || !m_stream)
        return;
    QByteArray bytes = m_odd + m_io->readAll();
    // Whole samples only; an odd byte waits for its partner.
    if (bytes.size() % 2) {
        m_odd = bytes.right(1);
        bytes.chop(1);
    } else {
        m_odd.clear();
    }
    if (!bytes.isEmpty())
        m_stream->push(bytes);
}

void QtMicRecorder::stop()
{
    if (m_source) {
        if (m_io)
            disconnect(m_io, nullptr, this, nullptr);
        disconnect(m_source.get(), nullptr, this, nullptr);
        m_source->stop();
        m_source.reset();
    }
    m_io = nullptr;
    if (m_stream) {
        // The listener learns of the end before the stream goes.
        auto stream = std::move(m_stream);
        stream->end();
        stream->deleteLater();
        (void)stream.release();
    }
}

} // namespace mebrix::recording
