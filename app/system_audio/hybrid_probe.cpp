#include "system_audio/hybrid_probe.h"

#include <QDir>
#include <QStandardPaths>
#include <QtEndian>
#include <cstring>

namespace mebrix::system_audio {

namespace {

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

QByteArray IoHybridProbe::header(std::uint32_t dataBytes)
{
    QByteArray out(44, '\0');
    char* p = out.data();
    std::memcpy(p, "RIFF", 4);
    qToLittleEndian<std::uint32_t>(dataBytes + 36, p + 4);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<std::uint32_t>(16, p + 16);
    qToLittleEndian<std::uint16_t>(1, p + 20);
    qToLittleEndian<std::uint16_t>(1, p + 22);
    qToLittleEndian<std::uint32_t>(16000, p + 24);
    qToLittleEndian<std::uint32_t>(32000, p + 28);
    qToLittleEndian<std::uint16_t>(2, p + 32);
    qToLittleEndian<std::uint16_t>(16, p + 34);
    std::memcpy(p + 36, "data", 4);
    qToLittleEndian<std::uint32_t>(dataBytes, p + 40);
    return out;
}

void IoHybridProbe::start()
{
    if (!m_enabled || m_dataFolder.isEmpty())
        return;
    const QString root = QDir(m_dataFolder).filePath(QStringLiteral("tonprobe"));
    m_folder = QDir(root).filePath(folderName(m_clock()));
    if (!QDir().mkpath(m_folder))
        return;
    for (int i = 0; i < 3; ++i) {
        auto file = std::make_unique<QFile>(QDir(m_folder).filePath(QString::fromLatin1(kTrackNames[i])));
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate) || file->write(header(0)) != 44) {
            closeFiles();
            return;
        }
        m_files[static_cast<std::size_t>(i)] = std::move(file);
        m_bytes[static_cast<std::size_t>(i)] = 0;
    }
    m_active = true;
    m_samplesWritten = 0;
    // Keep the 5 newest recordings' folders (their names sort by time).
    const QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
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
        if (m_files[i] && m_files[i]->isOpen() && m_files[i]->seek(0))
            m_files[i]->write(header(m_bytes[i]));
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
