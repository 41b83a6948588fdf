#include "recording/mic_recorder.h"

#include <QAudioSource>
#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QDeadlineTimer>
#include <QMediaDevices>
#include <QPointer>
#include <QThread>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace mebrix::recording {

// Owns the audio source on the recorder's thread; everything it reports crosses to the app's
// thread as queued signals, tagged with the generation of the start it belongs to.
class AudioSourceWorker final : public QObject {
    Q_OBJECT
public:
    void open(quint64 generation, QAudioDevice device, RecorderConfig config)
    {
        close();
        m_generation = generation;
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
            Q_EMIT opened(generation, false, u"Das Eingabegeraet liess sich nicht oeffnen"_s);
            return;
        }
        m_odd.clear();
        connect(m_io, &QIODevice::readyRead, this, &AudioSourceWorker::drain);
        connect(m_source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError)
                Q_EMIT failed(m_generation, u"Das Eingabegeraet meldet einen Fehler"_s);
        });
        Q_EMIT opened(generation, true, QString());
    }

    void close()
    {
        if (m_source) {
            if (m_io)
                disconnect(m_io, nullptr, this, nullptr);
            disconnect(m_source.get(), nullptr, this, nullptr);
            m_source->stop();
            m_source.reset();
        }
        m_io = nullptr;
    }

    ~AudioSourceWorker() override { close(); }

Q_SIGNALS:
    void opened(quint64 generation, bool ok, const QString& error);
    void chunk(quint64 generation, const QByteArray& pcm16);
    void failed(quint64 generation, const QString& reason);

private:
    void drain()
    {
        if (!m_io)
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
            Q_EMIT chunk(m_generation, bytes);
    }

    std::unique_ptr<QAudioSource> m_source;
    QIODevice* m_io = nullptr;
    QByteArray m_odd;
    quint64 m_generation = 0;
};

namespace {

// Audio threads that had not ended when their recorder let go of them (an open still running inside
// the sound server's library). Whatever has ended by the time the application object goes is freed
// then; a thread stuck for good is left to the end of the process.
struct LateAudioThread {
    QPointer<QThread> thread;
    AudioSourceWorker* worker = nullptr; // null: the thread deletes it itself
};

QList<LateAudioThread>& lateAudioThreads()
{
    static QList<LateAudioThread> threads;
    return threads;
}

void reapLateAudioThreads()
{
    const QDeadlineTimer deadline(std::chrono::seconds(3));
    for (const LateAudioThread& late : std::as_const(lateAudioThreads())) {
        if (!late.thread || !late.thread->wait(deadline))
            continue;
        delete late.worker;
        delete late.thread.data();
    }
    lateAudioThreads().clear();
}

void keepUntilExit(QThread* thread, AudioSourceWorker* worker)
{
    static bool reaping = false;
    if (!reaping) {
        qAddPostRoutine(reapLateAudioThreads);
        reaping = true;
    }
    lateAudioThreads().removeIf([](const LateAudioThread& late) { return late.thread.isNull(); });
    lateAudioThreads().append({ thread, worker });
}

} // namespace

QtMicRecorder::QtMicRecorder(QObject* parent)
    : MicRecorder(parent)
{
}

QtMicRecorder::~QtMicRecorder()
{
    for (const QPointer<OpenWait>& wait : std::as_const(m_openWaits)) {
        if (wait) {
            wait->freed = true;
            wait->answer(0, false, u"freed"_s);
        }
    }
    stop();
    if (m_thread) {
        disconnect(m_worker, nullptr, this, nullptr);
        // The audio source and its timers belong to the audio thread: close it there, behind any
        // open still queued, and only then end the thread (a bare quit() would end the loop before
        // the queued close runs, leaving the source to be stopped from this thread).
        QMetaObject::invokeMethod(
            m_worker,
            [worker = m_worker] {
                worker->close();
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection);
        if (m_thread->wait(2000)) {
            // The thread has ended: its worker (and the source) can go from here.
            delete m_worker;
            delete m_thread;
        } else {
            // Still inside the sound server's library: freed at exit if it has ended by then.
            keepUntilExit(m_thread, m_worker);
        }
    }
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

void QtMicRecorder::ensureThread()
{
    if (m_thread)
        return;
    m_thread = new QThread;
    m_thread->setObjectName(u"mebrix-microphone"_s);
    m_worker = new AudioSourceWorker;
    m_worker->moveToThread(m_thread);
    connect(m_worker, &AudioSourceWorker::opened, this, &QtMicRecorder::opened);
    connect(m_worker, &AudioSourceWorker::opened, this,
        [this](quint64 generation, bool ok, const QString& error) {
            for (const QPointer<OpenWait>& wait : std::as_const(m_openWaits)) {
                if (wait)
                    wait->answer(generation, ok, error);
            }
        });
    connect(m_worker, &AudioSourceWorker::chunk, this, [this](quint64 generation, const QByteArray& pcm) {
        if (generation == m_generation && m_stream)
            m_stream->push(pcm);
    });
    connect(m_worker, &AudioSourceWorker::failed, this, [this](quint64 generation, const QString& reason) {
        if (generation == m_generation && m_stream)
            m_stream->fail(reason);
    });
    m_thread->start();
}

void QtMicRecorder::abandonThread()
{
    if (!m_thread)
        return;
    disconnect(m_worker, nullptr, this, nullptr);
    // The thread is blocked; it ends (and frees itself) if the call ever returns.
    QThread* thread = m_thread;
    AudioSourceWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, thread] {
            delete worker;
            thread->quit();
        },
        Qt::QueuedConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Without an event loop after it ends (the app is quitting), the deleteLater never runs.
    keepUntilExit(thread, nullptr);
    m_thread = nullptr;
    m_worker = nullptr;
}

QCoro::Task<ChunkStream*> QtMicRecorder::start(RecorderConfig config, std::optional<QString> deviceId)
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

    ensureThread();
    const quint64 generation = ++m_generation;
    QPointer<QtMicRecorder> self(this);
    // The answer is awaited on an object of this frame, not on the recorder: a recorder freed
    // while it opens (a stop, then dispose) must still wake this start, or its caller waits forever.
    const auto wait = std::make_unique<OpenWait>();
    m_openWaits.removeIf([](const QPointer<OpenWait>& earlier) { return earlier.isNull(); });
    m_openWaits.append(wait.get());
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, generation, device, config] { worker->open(generation, device, config); },
        Qt::QueuedConnection);
    std::optional<OpenWait::Answer> answer;
    while (true) {
        if (wait->answers.isEmpty()) {
            const auto woke = co_await qCoro(wait.get(), &OpenWait::arrived, kOpenTimeout);
            // Every answer is in the list: wake-ups still queued would reach this awaiter after it
            // has gone.
            QCoreApplication::removePostedEvents(wait.get(), QEvent::MetaCall);
            if (!self || wait->freed)
                throw std::runtime_error("Die Aufnahmequelle wurde freigegeben");
            if (!woke)
                break;
        }
        if (!self || wait->freed)
            throw std::runtime_error("Die Aufnahmequelle wurde freigegeben");
        if (wait->answers.isEmpty())
            continue;
        answer = wait->answers.takeFirst();
        if (std::get<0>(*answer) == generation)
            break;
        answer.reset();
    }
    m_openWaits.removeOne(wait.get());
    if (!answer) {
        // The sound server does not answer: a fresh thread for the next attempt.
        ++m_generation;
        abandonThread();
        throw std::runtime_error("Das Eingabegeraet antwortet nicht");
    }
    if (generation != m_generation)
        throw std::runtime_error("Die Aufnahme wurde beendet");
    if (!std::get<1>(*answer))
        throw std::runtime_error(std::get<2>(*answer).toStdString());
    m_device = device;
    m_stream = std::make_unique<ChunkStream>();
    co_return m_stream.get();
}

void QtMicRecorder::stop()
{
    ++m_generation;
    if (m_worker)
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker] { worker->close(); }, Qt::QueuedConnection);
    if (m_stream) {
        // The listener learns of the end before the stream goes.
        auto stream = std::move(m_stream);
        stream->end();
        stream->deleteLater();
        (void)stream.release();
    }
}

} // namespace mebrix::recording

#include "mic_recorder.moc"
