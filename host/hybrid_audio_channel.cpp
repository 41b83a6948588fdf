/*
 * Turns the app's audio calls into calls on the owned stream or the output kind function, and
 * packs what comes back into a map or a string. The constructor registers handle() with the
 * messenger, which is held by reference and must outlive this object. Each call passes two checks,
 * a known name and no argument, before its branch runs.
 */
#include "host/hybrid_audio_channel.h"

namespace mebrix::host {

// A null stream or an empty function is replaced by the default here, so handle() uses both
// members without checking them.
HybridAudioChannel::HybridAudioChannel(
    embedding::Messenger& messenger, std::unique_ptr<audio::SystemAudioStream> stream, OutputKind outputKind)
    : m_messenger(messenger)
    , m_stream(stream ? std::move(stream) : std::make_unique<audio::SystemAudioStream>())
    , m_outputKind(outputKind ? std::move(outputKind) : OutputKind(&audio::defaultOutputKind))
{
    m_messenger.setHandler(
        name(), [this](QString method, QVariant arguments) -> QCoro::Task<embedding::MethodResult> {
            co_return handle(method, arguments);
        });
}

HybridAudioChannel::~HybridAudioChannel()
{
    // The handler holds a plain pointer to this object, so it is removed before the stream stops
    // and the members go.
    m_messenger.setHandler(name(), {});
    m_stream->stop();
}

embedding::MethodResult HybridAudioChannel::handle(const QString& method, const QVariant& arguments)
{
    // Checked before the arguments, so an unknown name gives "not implemented" even when it
    // carries an argument.
    const bool known = method == u"startSystemAudio" || method == u"takeSystemAudio"
        || method == u"stopSystemAudio" || method == u"outputFormFactor";
    if (!known)
        return embedding::MethodResult::notImplemented();
    // None of these takes an argument; a caller that sends one means something else.
    if (arguments.isValid() && !arguments.isNull())
        return embedding::MethodResult::error(
            QStringLiteral("bad_arguments"), method + QStringLiteral(" erwartet kein Argument"));

    if (method == u"startSystemAudio") {
        // A failed start is still a successful method result: the caller has to read "ok", and
        // finds "error" in place of "formFactor" and "sampleRate" when it is false.
        const auto result = m_stream->start();
        QVariantMap reply;
        reply.insert(QStringLiteral("ok"), result.ok);
        if (result.ok) {
            reply.insert(QStringLiteral("formFactor"), result.formFactor);
            reply.insert(QStringLiteral("sampleRate"), audio::SystemAudioStream::kSampleRate);
        } else {
            reply.insert(QStringLiteral("error"), result.error);
        }
        return embedding::MethodResult::success(reply);
    }
    if (method == u"takeSystemAudio") {
        // Taken once into a local, so that the reply's six values all describe the same take.
        auto taken = m_stream->take();
        QVariantMap reply;
        reply.insert(QStringLiteral("pcm"), taken.pcm);
        reply.insert(QStringLiteral("marks"), QVariant::fromValue(taken.marks));
        reply.insert(QStringLiteral("healthy"), taken.healthy);
        reply.insert(QStringLiteral("total"), taken.total);
        reply.insert(QStringLiteral("dropped"), taken.dropped);
        reply.insert(QStringLiteral("now"), taken.now);
        return embedding::MethodResult::success(reply);
    }
    if (method == u"stopSystemAudio") {
        m_stream->stop();
        return embedding::MethodResult::success();
    }
    // Only "outputFormFactor" gets this far. A name added to the list above needs its own branch,
    // or it would receive this answer.
    return embedding::MethodResult::success(QString::fromStdString(m_outputKind()));
}

} // namespace mebrix::host
