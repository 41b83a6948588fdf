#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

namespace mebrix::connection_check {

// Health of the transcription service ("whisper" in the device status).
struct ServiceHealth {
    bool reachable = false; // only a JSON true counts
    std::optional<int> latencyMs; // truncated to whole milliseconds

    // Anything but an object gives an unreachable service without latency.
    static ServiceHealth from(const QJsonValue& value);
    friend bool operator==(const ServiceHealth&, const ServiceHealth&) = default;
};

// Health of the language-model service ("llm").
struct LlmHealth {
    bool reachable = false;
    QString defaultModel; // trimmed; empty when the device names none
    bool defaultModelPresent = false;

    static LlmHealth from(const QJsonValue& value);
    friend bool operator==(const LlmHealth&, const LlmHealth&) = default;
};

// The device's job queue ("queue"). Read for completeness; the app keeps neither number.
struct QueueLoad {
    static QueueLoad from(const QJsonValue& value);
    friend bool operator==(const QueueLoad&, const QueueLoad&) = default;
};

// The answer of GET /api/v1/status.
struct DeviceStatus {
    ServiceHealth transcription;
    LlmHealth llm;
    QueueLoad queue;

    // None unless the answer is an object.
    static std::optional<DeviceStatus> tryFrom(const QJsonValue& value);
    friend bool operator==(const DeviceStatus&, const DeviceStatus&) = default;
};

} // namespace mebrix::connection_check
