/*
 * Writes three parallel 16-bit WAV tracks of the same stretch of audio. start() opens the files
 * with a header for zero bytes, write() appends to them while counting each track's bytes, and
 * close() goes back to put the real sizes into the headers. m_active gates this path: it is set
 * once all three files are open and cleared by a failed write, by the length limit and by close().
 * While it is false, write() does nothing.
 */
#include "system_audio/hybrid_probe.h"

#include "platform/private_files.h"
#include "recording/wav_spool.h"

#include <QDir>
#include <QStandardPaths>
#include <QtEndian>

namespace mebrix::system_audio {

namespace {

// The order is the track index that m_files, m_bytes and append() share: 0 microphone, 1 system
// audio, 2 mix. write() takes the mix before the system audio, so its arguments are not in this
// order.
constexpr const char* kTrackNames[3] = { "mikrofon.wav", "systemton.wav", "mischung.wav" };

} // namespace

IoHybridProbe::IoHybridProbe(QString dataFolder, bool enabled, Clock clock)
    : m_dataFolder(std::move(dataFolder))
    , m_enabled(enabled)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
}

IoHybridProbe::~IoHybridProbe()
{
    close();
}

QString IoHybridProbe::folderName(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

void IoHybridProbe::start()
{
    if (!m_enabled || m_dataFolder.isEmpty())
        return;
    const QString root = QDir(m_dataFolder).filePath(QStringLiteral("tonprobe"));
    m_folder = QDir(root).filePath(folderName(m_clock()));
    if (!platform::makePrivateFolder(root) || !platform::makePrivateFolder(m_folder))
        return;
    for (int i = 0; i < 3; ++i) {
        auto file = std::make_unique<QFile>(QDir(m_folder).filePath(QString::fromLatin1(kTrackNames[i])));
        if (!platform::openPrivate(*file, QIODevice::WriteOnly | QIODevice::Truncate)
            || file->write(recording::WavSpool::header(0)) != recording::WavSpool::kHeaderSize) {
            closeFiles();
            return;
        }
        m_files[static_cast<std::size_t>(i)] = std::move(file);
        m_bytes[static_cast<std::size_t>(i)] = 0;
    }
    // append() dereferences its slot without a null check, so this may be set only after every
    // file has been opened.
    m_active = true;
    m_samplesWritten = 0;
    // Keep the 5 newest recordings' folders (their names sort by time).
    const QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // The folder made above counts as one of the five. With 7 folders, 7 - 5 = 2, so indexes 0 and
    // 1, the oldest, are removed.
    if (folders.size() > kKeep) {
        for (qsizetype i = 0; i < folders.size() - kKeep; ++i)
            QDir(QDir(root).filePath(folders[i])).removeRecursively();
    }
}

void IoHybridProbe::append(int index, std::span<const std::int16_t> samples)
{
    if (samples.empty() || !m_active)
        return;
    QFile& file = *m_files[static_cast<std::size_t>(index)];
    QByteArray bytes(static_cast<qsizetype>(samples.size() * 2), Qt::Uninitialized);
    qToLittleEndian<std::int16_t>(samples.data(), static_cast<qsizetype>(samples.size()), bytes.data());
    m_bytes[static_cast<std::size_t>(index)] += static_cast<std::uint32_t>(bytes.size());
    if (file.write(bytes) != bytes.size())
        m_active = false;
}

void IoHybridProbe::write(std::span<const std::int16_t> microphone, std::span<const std::int16_t> mixed,
    std::span<const std::int16_t> system)
{
    if (!m_active)
        return;
    m_samplesWritten += static_cast<std::int64_t>(microphone.size());
    // Counted before anything is appended, so a chunk that would cross the limit is left out of
    // all three tracks and the files are finished at once. A total of exactly 28,800,000 samples
    // is still written.
    if (m_samplesWritten > kMaxSamples) {
        close();
        return;
    }
    append(0, microphone);
    append(1, system);
    append(2, mixed);
}

void IoHybridProbe::close()
{
    m_active = false;
    for (std::size_t i = 0; i < 3; ++i) {
        // The header has a fixed length, so rewriting it at position 0 leaves the samples behind
        // it untouched. Tracks stopped by a failed write are still open and get their sizes here
        // too. A second close(), such as the destructor's, finds empty slots and does nothing.
        if (m_files[i] && m_files[i]->isOpen() && m_files[i]->seek(0))
            m_files[i]->write(recording::WavSpool::header(m_bytes[i]));
    }
    closeFiles();
}

void IoHybridProbe::closeFiles()
{
    for (auto& file : m_files) {
        if (file)
            file->close();
        file.reset();
    }
}

std::unique_ptr<HybridProbe> createHybridProbe(bool enabled)
{
    return std::make_unique<IoHybridProbe>(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), enabled);
}

} // namespace mebrix::system_audio
