#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace mebrix::recording {

// The wire contract of a live recording: the WebSocket address, the messages the client sends,
// the frames it streams, and how it reads the appliance's answers.

inline constexpr int kDeclaredSampleRate = 16000;

// https://<server name or host>:<port>/api/v1/recording/ws?token=<bearer>. The appliance takes the
// token only in the query; the address must therefore never reach a log (see sanitizeLogPath).
QUrl recordingWebSocketUri(
    const QString& host, int port, const std::optional<QString>& serverName, const QString& token);

// {"type":"init","session_id":…,"language":…,"sample_rate":16000,"stream_type":"browser_mic"}
QByteArray encodeInitMessage(const QString& languageCode, const QString& sessionId);
// {"type":"stop"}
QByteArray encodeStopMessage();

// Little-endian signed 16-bit samples to little-endian 32-bit floats s / 32768 (a trailing odd
// byte is dropped).
QByteArray pcm16ToFloat32(QByteArrayView pcm);

// The appliance's refusal of the init message.
struct InitRejection {
    QString message;
    std::optional<QString> code;
    bool alreadyRecording() const;
};

// "already recording" in English or German, in the forms the appliance has been seen to use.
bool looksLikeAlreadyRecording(const QString& message);

// None when the acknowledgement accepts the stream ({"status": "recording"} without a message or
// error), else the refusal.
std::optional<InitRejection> initRejection(const QString& text);

// Samples per second from bytes sent since the acknowledgement; none before 500 ms or 0 bytes.
std::optional<int> estimateSampleRate(qint64 sentBytes, qint64 elapsedMs);
// More than 10 % off the declared rate.
bool sampleRateLooksWrong(int rate);

// {"error": "account_disabled"} (any other keys allowed); false for anything else.
bool accountDisabledInPayload(const QString& text);

// The wanted device when it is non-empty and still available, else none (system default).
std::optional<QString> resolveDeviceId(const std::optional<QString>& wanted, const QStringList& available);

} // namespace mebrix::recording
