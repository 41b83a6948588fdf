#include "recording/wav_spool.h"

#include "platform/file_sync.h"
#include "platform/private_files.h"

#include <QtEndian>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <numeric>

#ifdef Q_OS_LINUX
#include <pthread.h>
#endif

namespace mebrix::recording {

namespace {

void put32(char* at, quint32 value)
{
    qToLittleEndian<quint32>(value, at);
}

void put16(char* at, quint16 value)
{
    qToLittleEndian<quint16>(value, at);
}

// WAV sizes are 32-bit; a spool stops growing the header beyond that (about 37 hours).
quint32 clampSize(qint64 value)
{
    return quint32(std::min<qint64>(value, 0xFFFFFFFFLL));
}

} // namespace

WavSpool::~WavSpool()
{
    close();
}

QByteArray WavSpool::header(qint64 dataBytes)
{
    QByteArray h(int(kHeaderSize), '\0');
    char* p = h.data();
    memcpy(p, "RIFF", 4);
    put32(p + 4, clampSize(dataBytes + kHeaderSize - 8));
    memcpy(p + 8, "WAVEfmt ", 8);
    put32(p + 16, 16);
    put16(p + 20, 1); // PCM
    put16(p + 22, 1); // mono
    put32(p + 24, kSampleRate);
    put32(p + 28, kSampleRate * 2);
    put16(p + 32, 2);
    put16(p + 34, 16);
    memcpy(p + 36, "data", 4);
    put32(p + 40, clampSize(dataBytes));
    return h;
}

bool WavSpool::open(const QString& path)
{
    close();
    m_path = path;
    m_dataBytes = 0;
    m_sinceHeader = 0;
    m_sinceSync = 0;
    m_oddByte.clear();
    m_file.setFileName(path);
    if (!platform::openPrivate(m_file, QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
    if (m_file.write(header(0)) != kHeaderSize || !m_file.flush()) {
        m_file.close();
        return false;
    }
    return true;
}

bool WavSpool::append(const QByteArray& pcm16)
{
    if (!m_file.isOpen())
        return false;
    QByteArray bytes = m_oddByte + pcm16;
    m_oddByte.clear();
    if (bytes.size() % 2) {
        m_oddByte = bytes.right(1);
        bytes.chop(1);
    }
    if (bytes.isEmpty())
        return true;
    if (!m_file.seek(kHeaderSize + m_dataBytes)) {
        fail();
        return false;
    }
    const qint64 written = m_file.write(bytes);
    if (written != bytes.size()) {
        // Keep the whole samples that made it; the header then says exactly that.
        m_dataBytes += std::max<qint64>(0, written) / 2 * 2;
        fail();
        return false;
    }
    m_dataBytes += bytes.size();
    m_sinceHeader += bytes.size();
    m_sinceSync += bytes.size();
    if (m_sinceHeader >= kHeaderEveryBytes) {
        const bool sync = m_sinceSync >= kSyncEveryBytes;
        if (!patchHeader(sync)) {
            fail();
            return false;
        }
    }
    return true;
}

void WavSpool::fail()
{
    // Cut what a short write left behind the last whole sample and let the header match: the header
    // is rewritten in place, which needs no new room on a full disk.
    m_file.resize(kHeaderSize + m_dataBytes);
    patchHeader(true);
    m_file.close();
}

bool WavSpool::patchHeader(bool sync)
{
    m_sinceHeader = 0;
    const QByteArray h = header(m_dataBytes);
    if (!m_file.seek(0) || m_file.write(h) != h.size() || !m_file.flush())
        return false;
    if (sync) {
        m_sinceSync = 0;
        platform::syncToDisk(m_file);
    }
    return true;
}

void WavSpool::close()
{
    if (!m_file.isOpen())
        return;
    patchHeader(true);
    m_file.close();
}

std::optional<qint64> WavSpool::repair(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return std::nullopt;
    const QByteArray head = file.read(kHeaderSize);
    // Ours, or a header that never reached the disk whole (all zeros or cut short).
    const bool ours = head.size() == kHeaderSize && head.startsWith("RIFF") && head.mid(8, 8) == "WAVEfmt ";
    const bool blank = head.count('\0') == head.size();
    if (!ours && !blank)
        return std::nullopt;
    const qint64 data = std::max<qint64>(0, file.size() - kHeaderSize) / 2 * 2;
    if (file.size() > kHeaderSize + data && !file.resize(kHeaderSize + data))
        return std::nullopt;
    if (!file.seek(0) || file.write(header(data)) != kHeaderSize || !file.flush())
        return std::nullopt;
    platform::syncToDisk(file);
    return data;
}

std::optional<QByteArray> WavSpool::readPcm(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(kHeaderSize);
    if (head.size() != kHeaderSize || !head.startsWith("RIFF") || head.mid(8, 8) != "WAVEfmt "
        || head.mid(36, 4) != "data")
        return std::nullopt;
    const qint64 declared = qFromLittleEndian<quint32>(head.constData() + 40);
    return file.read(std::min(declared, file.size() - kHeaderSize));
}

// --- queued

struct QueuedWavSpool::Shared {
    std::mutex mutex;
    // The writer waits here for bytes (or the end).
    std::condition_variable wake;
    // close() waits here for the writer to finish.
    std::condition_variable finishedCondition;
    std::deque<QByteArray> queue;
    qint64 queued = 0;
    qint64 written = 0;
    bool closing = false;
    bool failed = false;
    bool failureReported = false;
    bool finished = false;
    // Cleared when the front goes: a late failure is then told to nobody.
    QueuedWavSpool* owner = nullptr;
    std::function<void()> beforeWrite;
    // Touched only by the writer thread once it runs.
    WavSpool spool;

    // With `mutex` held.
    void reportFailure()
    {
        if (failureReported || !owner)
            return;
        failureReported = true;
        QueuedWavSpool* front = owner;
        QMetaObject::invokeMethod(
            front, [front] { Q_EMIT front->writeFailed(); }, Qt::QueuedConnection);
    }
};

QueuedWavSpool::QueuedWavSpool(QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
}

QueuedWavSpool::~QueuedWavSpool()
{
    close();
    const std::lock_guard lock(m_shared->mutex);
    m_shared->owner = nullptr;
}

void QueuedWavSpool::setBeforeWriteForTests(std::function<void()> hook)
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->beforeWrite = std::move(hook);
}

bool QueuedWavSpool::open(const QString& path)
{
    if (m_thread.joinable() || m_closed)
        return false;
    m_path = path;
    // Before the thread starts, the spool is still this thread's.
    if (!m_shared->spool.open(path))
        return false;
    m_thread = std::thread(&QueuedWavSpool::writeLoop, m_shared);
    return true;
}

void QueuedWavSpool::writeLoop(std::shared_ptr<Shared> shared)
{
#ifdef Q_OS_LINUX
    pthread_setname_np(pthread_self(), "mebrix-wav");
#endif
    for (;;) {
        QByteArray bytes;
        std::function<void()> beforeWrite;
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(
                lock, [&] { return !shared->queue.empty() || shared->closing || shared->failed; });
            if (shared->queue.empty())
                break;
            // One chunk per write, as it came: the header then lags the data by less than
            // kHeaderEveryBytes whatever the backlog, which is what a crash may cost.
            bytes = std::move(shared->queue.front());
            shared->queue.pop_front();
            beforeWrite = shared->beforeWrite;
        }
        if (beforeWrite)
            beforeWrite();
        const bool ok = shared->spool.append(bytes);
        const std::lock_guard lock(shared->mutex);
        shared->queued -= bytes.size();
        shared->written = shared->spool.dataBytes();
        if (!ok) {
            // The spool closed itself with a header matching what reached the file.
            shared->failed = true;
            shared->queued -= std::accumulate(shared->queue.begin(), shared->queue.end(), qint64(0),
                [](qint64 sum, const QByteArray& b) { return sum + b.size(); });
            shared->queue.clear();
            shared->reportFailure();
            break;
        }
    }
    // The final header, synced; nothing when a failed write closed the file already.
    shared->spool.close();
    const std::lock_guard lock(shared->mutex);
    shared->written = shared->spool.dataBytes();
    shared->finished = true;
    shared->finishedCondition.notify_all();
}

bool QueuedWavSpool::isOpen() const
{
    if (!m_thread.joinable())
        return false;
    const std::lock_guard lock(m_shared->mutex);
    return !m_shared->closing && !m_shared->failed;
}

bool QueuedWavSpool::hasFailed() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->failed;
}

bool QueuedWavSpool::append(const QByteArray& pcm16)
{
    if (!m_thread.joinable())
        return false;
    {
        const std::lock_guard lock(m_shared->mutex);
        if (m_shared->closing || m_shared->failed)
            return false;
        if (m_shared->queued + pcm16.size() > kMaxQueuedBytes) {
            // The disk is minutes behind: stop here rather than grow without bound or skip audio.
            m_shared->failed = true;
            m_shared->reportFailure();
        } else {
            m_shared->queue.push_back(pcm16);
            m_shared->queued += pcm16.size();
        }
    }
    m_shared->wake.notify_one();
    return !hasFailed();
}

qint64 QueuedWavSpool::dataBytes() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->written;
}

qint64 QueuedWavSpool::queuedBytes() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->queued;
}

bool QueuedWavSpool::close(std::chrono::milliseconds limit)
{
    if (m_closed || !m_thread.joinable()) {
        m_closed = true;
        return m_closedInTime;
    }
    m_closed = true;
    std::unique_lock lock(m_shared->mutex);
    m_shared->closing = true;
    m_shared->wake.notify_one();
    m_closedInTime = m_shared->finishedCondition.wait_for(lock, limit, [this] { return m_shared->finished; });
    lock.unlock();
    if (m_closedInTime)
        m_thread.join();
    else
        m_thread.detach(); // it holds its own share of the state and ends when the disk answers
    return m_closedInTime;
}

} // namespace mebrix::recording
