/*
 * Drives the host's system audio stream through method calls on one channel, each awaited as a
 * coroutine. start() turns the stream on and sets m_active, take() fetches what has gathered
 * since, and stop() turns it off. A stop() during a pending start only sets m_cancelled and waits
 * for startSettled; start() then undoes the host's capture itself. Replies are checked field by
 * field, and failures become empty or unknown results instead of exceptions.
 */
#include "system_audio/system_audio_capture.h"

#include "transport/condition_wait.h"

#include <QPointer>
#include <QVariantMap>
#include <QtEndian>
#include <exception>

namespace mebrix::system_audio {

QString outputDeviceKindName(OutputDeviceKind kind)
{
    switch (kind) {
    case OutputDeviceKind::headphones:
        return QStringLiteral("headphones");
    case OutputDeviceKind::speakers:
        return QStringLiteral("speakers");
    case OutputDeviceKind::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

SystemAudioCapture::SystemAudioCapture(embedding::Messenger& messenger, QObject* parent)
    : QObject(parent)
    , m_channel(messenger, QString::fromLatin1(kHybridAudioChannel))
{
}

OutputDeviceKind SystemAudioCapture::outputKindFrom(const std::optional<QString>& text)
{
    const QString lower = text.value_or(QString()).toLower();
    if (lower.isEmpty())
        return OutputDeviceKind::unknown;
    // Headphone words are tried before speaker words, so a text holding both, such as "Headset
    // Speaker", counts as headphones. The match is on any part of the lowercased text.
    for (const auto* word : { u"kopfhoerer", u"kopfhörer", u"headphone", u"headset" }) {
        if (lower.contains(QStringView(word)))
            return OutputDeviceKind::headphones;
    }
    if (lower.contains(u"lautsprecher") || lower.contains(u"speaker"))
        return OutputDeviceKind::speakers;
    return OutputDeviceKind::unknown;
}

// Each field is type-checked on its own, and one that is missing or of the wrong type keeps its
// default. A reply that is no map reads as an empty one and gives a chunk without samples that is
// not healthy.
SystemAudioChunk SystemAudioCapture::chunkFrom(const QVariant& reply)
{
    SystemAudioChunk chunk;
    const QVariantMap map = reply.toMap();
    const QVariant pcm = map.value(QStringLiteral("pcm"));
    if (pcm.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = pcm.toByteArray();
        chunk.samples.resize(static_cast<std::size_t>(bytes.size() / 2)); // an odd last byte is ignored
        if (!chunk.samples.empty()) // an empty vector may hand out a null pointer
            qFromLittleEndian<std::int16_t>(
                bytes.constData(), static_cast<qsizetype>(chunk.samples.size()), chunk.samples.data());
    }
    const QVariant marks = map.value(QStringLiteral("marks"));
    if (marks.typeId() == QMetaType::fromType<QList<qint64>>().id()) {
        const auto list = marks.value<QList<qint64>>();
        chunk.marks.assign(list.begin(), list.end());
    } else if (marks.typeId() == QMetaType::QVariantList) {
        const QVariantList list = marks.toList();
        std::vector<std::int64_t> values;
        // The list is taken whole or not at all. Its values are pairs of offset and time, so
        // leaving out a single bad entry would shift every pair after it: [0, 100, "x", 200] gives
        // no marks.
        bool allInts = true;
        for (const QVariant& v : list) {
            if (v.typeId() != QMetaType::Int && v.typeId() != QMetaType::LongLong) {
                allInts = false;
                break;
            }
            values.push_back(v.toLongLong());
        }
        if (allInts)
            chunk.marks = std::move(values);
    }
    const QVariant healthy = map.value(QStringLiteral("healthy"));
    // Needs a real bool, because toBool() alone would also accept a number or a text such as
    // "true".
    chunk.healthy = healthy.typeId() == QMetaType::Bool && healthy.toBool();
    const QVariant now = map.value(QStringLiteral("now"));
    if (now.typeId() == QMetaType::Int || now.typeId() == QMetaType::LongLong)
        chunk.now = now.toLongLong();
    return chunk;
}

QCoro::Task<std::optional<OutputDeviceKind>> SystemAudioCapture::start()
{
    // Returns before m_cancelled is reset; otherwise a second start() would wipe out the cancel
    // that a stop() has set for the pending one.
    if (m_active || m_starting)
        co_return std::nullopt;
    m_starting = true;
    m_cancelled = false;
    // This object may be deleted during any co_await below. The pointer turns null then, so it has
    // to be checked before a member is touched again.
    const QPointer<SystemAudioCapture> self(this);
    // For the clean-up below, which may run after this object is gone.
    const QPointer<embedding::Messenger> messenger(&m_channel.messenger());
    const QString channel = m_channel.name();
    embedding::MethodResult reply;
    try {
        auto call = m_channel.invokeMethod(QStringLiteral("startSystemAudio"));
        reply = co_await std::move(call);
    } catch (const std::exception&) {
        // A call that throws is turned into an unsuccessful reply, so both kinds of failure take
        // the same path below, including the cancel check and the signal.
        reply = embedding::MethodResult::notImplemented();
    }
    const QVariantMap map = reply.value.toMap();
    const QVariant ok = map.value(QStringLiteral("ok"));
    const bool started = reply.isSuccess() && ok.typeId() == QMetaType::Bool && ok.toBool();
    if (!self || m_cancelled) {
        // Stopped (or dropped) while the host started: its capture must not stay on, or every
        // later recording of this run would go without system audio.
        if (started && messenger) {
            // Sent through the messenger because m_channel goes away with this object. It is
            // awaited before startSettled is emitted, so a waiting stop() returns only after the
            // host has been asked to stop.
            auto stopping = messenger->send(channel, QStringLiteral("stopSystemAudio"));
            co_await std::move(stopping);
        }
        // Checked again, since the object may also have gone during the second wait.
        if (self) {
            // Cleared before the signal, because the condition that stop() waits on reads this
            // flag.
            m_starting = false;
            Q_EMIT startSettled();
        }
        co_return std::nullopt;
    }
    m_starting = false;
    Q_EMIT startSettled();
    if (!started)
        co_return std::nullopt;
    m_active = true;
    const QVariant formFactor = map.value(QStringLiteral("formFactor"));
    // A started stream gives a value even when the device kind is unknown; an empty result means
    // that it did not start.
    co_return outputKindFrom(
        formFactor.typeId() == QMetaType::QString ? std::optional<QString>(formFactor.toString()) : std::nullopt);
}

// Without an active stream the host is not asked. A failed poll looks like an unhealthy chunk with
// no samples and leaves m_active set, so the caller decides whether to go on or call stop().
QCoro::Task<SystemAudioChunk> SystemAudioCapture::take()
{
    if (!m_active)
        co_return SystemAudioChunk {};
    try {
        auto call = m_channel.invokeMethod(QStringLiteral("takeSystemAudio"));
        const embedding::MethodResult reply = co_await std::move(call);
        if (!reply.isSuccess())
            co_return SystemAudioChunk {};
        co_return chunkFrom(reply.value);
    } catch (const std::exception&) {
        co_return SystemAudioChunk {};
    }
}

QCoro::Task<> SystemAudioCapture::stop()
{
    if (m_starting) {
        // The start stops the host itself once it answers; wait for that.
        m_cancelled = true;
        const QPointer<SystemAudioCapture> self(this);
        transport::ConditionWait settled(this, &SystemAudioCapture::startSettled,
            [this] { return !m_starting; }, QDeadlineTimer(QDeadlineTimer::Forever));
        co_await std::move(settled);
        if (!self)
            co_return;
    }
    // After a cancelled start m_active is still false, so the stop that start() has already sent
    // is not repeated here.
    if (!m_active)
        co_return;
    // Cleared before the call, so a take() or another stop() during the wait does not reach the
    // host. It also stays cleared when the call fails, which leaves a later start() possible.
    m_active = false;
    try {
        auto call = m_channel.invokeMethod(QStringLiteral("stopSystemAudio"));
        co_await std::move(call);
    } catch (const std::exception&) {
    }
}

// Does not look at m_active, so the kind can be asked for without a running stream.
QCoro::Task<OutputDeviceKind> SystemAudioCapture::outputKind()
{
    try {
        auto call = m_channel.invokeMethod(QStringLiteral("outputFormFactor"));
        const embedding::MethodResult reply = co_await std::move(call);
        if (!reply.isSuccess() || reply.value.typeId() != QMetaType::QString)
            co_return OutputDeviceKind::unknown;
        co_return outputKindFrom(reply.value.toString());
    } catch (const std::exception&) {
        co_return OutputDeviceKind::unknown;
    }
}

} // namespace mebrix::system_audio
