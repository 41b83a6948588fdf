/*
 * Builds the address and messages that open and end a live recording stream, converts the samples
 * in between, and judges the answers. The reply to the init message becomes either nothing,
 * meaning accepted, or a refusal with a text and perhaps a code. No function keeps state between
 * calls apart from two precompiled search patterns, so the order of calls does not matter here.
 */
#include "recording/recording_contract.h"

#include "transport/json_text.h"
#include "transport/ordered_json_writer.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QtEndian>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;
using mebrix::transport::decodeJsonText;
using mebrix::transport::JsonObjectWriter;

namespace mebrix::recording {

QUrl recordingWebSocketUri(
    const QString& host, int port, const std::optional<QString>& serverName, const QString& token)
{
    QUrl url;
    url.setScheme(u"https"_s);
    // An empty server name counts as none, so the URL never ends up without a host just because
    // the name was set to "".
    url.setHost(serverName && !serverName->isEmpty() ? *serverName : host);
    url.setPort(port);
    url.setPath(u"/api/v1/recording/ws"_s);
    QUrlQuery query;
    // Fully encoded so that a token with "&", "+" or "=" stays one value.
    query.addQueryItem(u"token"_s, QString::fromLatin1(QUrl::toPercentEncoding(token)));
    // The query is already percent-encoded, for example "a+b" as "a%2Bb"; StrictMode takes it as
    // such instead of repairing it.
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

// Both parameters are QString and come in the opposite order to the message's fields, so the
// compiler does not notice swapped arguments.
QByteArray encodeInitMessage(const QString& languageCode, const QString& sessionId)
{
    return JsonObjectWriter()
        .add(u"type", u"init")
        .add(u"session_id", sessionId)
        .add(u"language", languageCode)
        .add(u"sample_rate", QJsonValue(kDeclaredSampleRate))
        .add(u"stream_type", u"browser_mic")
        .toJson();
}

QByteArray encodeStopMessage()
{
    return JsonObjectWriter().add(u"type", u"stop").toJson();
}

// Scales to the range from -1.0 up to just below 1.0: -32768 gives -1.0, 16384 gives 0.5. The
// uninitialized buffer is fine because the loop writes all n * 4 bytes.
QByteArray pcm16ToFloat32(QByteArrayView pcm)
{
    const qsizetype n = pcm.size() / 2;
    QByteArray out(n * 4, Qt::Uninitialized);
    const auto* in = reinterpret_cast<const uchar*>(pcm.data());
    auto* dst = reinterpret_cast<uchar*>(out.data());
    for (qsizetype i = 0; i < n; ++i) {
        const auto sample = qFromLittleEndian<qint16>(in + 2 * i);
        const float value = static_cast<float>(sample) / 32768.0f;
        quint32 bits;
        // Copies the float's bit pattern, since a cast to quint32 would convert the number and
        // lose the fraction.
        std::memcpy(&bits, &value, sizeof bits);
        qToLittleEndian<quint32>(bits, dst + 4 * i);
    }
    return out;
}

bool looksLikeAlreadyRecording(const QString& message)
{
    static const QRegularExpression english(u"already[\\s_-]*recording"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression german(u"l(ae|ä)uft\\s+(bereits|schon)\\s+eine\\s+Aufnahme"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return english.match(message).hasMatch() || german.match(message).hasMatch();
}

bool InitRejection::alreadyRecording() const
{
    return (code && *code == u"already_recording"_s) || looksLikeAlreadyRecording(message);
}

std::optional<InitRejection> initRejection(const QString& text)
{
    const auto decoded = decodeJsonText(text);
    if (!decoded)
        return InitRejection { u"Unlesbare Antwort auf die Anmeldung des Streams: "_s + text, std::nullopt };
    if (!decoded->isObject())
        return InitRejection { u"Unerwartete Antwort auf die Anmeldung des Streams: "_s + text,
            std::nullopt };
    const QJsonObject object = decoded->toObject();
    std::optional<QString> code;
    const QJsonValue codeValue = object.value(u"code"_s);
    if (codeValue.isString() && !codeValue.toString().isEmpty())
        code = codeValue.toString();
    // A non-empty text under either key is a refusal even when status says "recording", so this
    // check has to come before the status check. "message" wins over "error".
    for (const QString& key : { u"message"_s, u"error"_s }) {
        const QJsonValue value = object.value(key);
        if (value.isString() && !value.toString().isEmpty())
            return InitRejection { value.toString(), code };
    }
    if (object.value(u"status"_s) == QJsonValue(u"recording"_s))
        return std::nullopt;
    return InitRejection { u"Der Server hat den Stream nicht bestaetigt: "_s + text, code };
}

// 32000 bytes in 1000 ms are 16000 samples, so the result is 16000. The lower time limit also
// keeps the division away from zero.
std::optional<int> estimateSampleRate(qint64 sentBytes, qint64 elapsedMs)
{
    if (elapsedMs < 500 || sentBytes <= 0)
        return std::nullopt;
    const double samples = static_cast<double>(sentBytes) / 2.0;
    return static_cast<int>(std::llround(samples / (static_cast<double>(elapsedMs) / 1000.0)));
}

bool sampleRateLooksWrong(int rate)
{
    // Exactly 10 % still passes: 14400 and 17600 are accepted, 44100 is not.
    return std::abs(rate - kDeclaredSampleRate) / static_cast<double>(kDeclaredSampleRate) > 0.1;
}

bool accountDisabledInPayload(const QString& text)
{
    const auto decoded = decodeJsonText(text);
    return decoded && decoded->isObject()
        && decoded->toObject().value(u"error"_s) == QJsonValue(u"account_disabled"_s);
}

std::optional<QString> resolveDeviceId(const std::optional<QString>& wanted, const QStringList& available)
{
    if (!wanted || wanted->isEmpty() || !available.contains(*wanted))
        return std::nullopt;
    return wanted;
}

} // namespace mebrix::recording
