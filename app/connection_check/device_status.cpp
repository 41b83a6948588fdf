/*
 * Reads the device's status answer from JSON into plain structs. DeviceStatus::tryFrom passes each
 * section to that section's own `from`, and a missing section or one of the wrong type becomes
 * default values, so one bad part does not spoil the rest. Only a top level that is not an object
 * fails as a whole.
 */
#include "connection_check/device_status.h"

#include <QJsonObject>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace mebrix::connection_check {

namespace {

bool isTrue(const QJsonValue& value)
{
    // The number 1 and the string "true" both give false.
    return value.isBool() && value.toBool();
}

// A finite number that fits an int, truncated towards zero.
std::optional<int> wholeMilliseconds(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = std::trunc(value.toDouble());
    // Converting a double outside the range of int is undefined behaviour, so the test must come
    // before the cast. Truncating first turns 12.9 into 12 and lets 2147483647.9 still pass as the
    // largest int.
    if (!std::isfinite(number) || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(number);
}

} // namespace

ServiceHealth ServiceHealth::from(const QJsonValue& value)
{
    if (!value.isObject())
        return {};
    const QJsonObject object = value.toObject();
    return { isTrue(object.value(u"reachable"_s)), wholeMilliseconds(object.value(u"latency_ms"_s)) };
}

LlmHealth LlmHealth::from(const QJsonValue& value)
{
    if (!value.isObject())
        return {};
    const QJsonObject object = value.toObject();
    // toString gives an empty string for a missing name or one that is not a string, so no type
    // test is needed.
    return { isTrue(object.value(u"reachable"_s)), object.value(u"default_model"_s).toString().trimmed(),
        isTrue(object.value(u"default_model_present"_s)) };
}

QueueLoad QueueLoad::from(const QJsonValue&)
{
    return {};
}

std::optional<DeviceStatus> DeviceStatus::tryFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // A missing key yields an undefined value, which the `from` functions treat like any other
    // non-object.
    return DeviceStatus { ServiceHealth::from(object.value(u"whisper"_s)),
        LlmHealth::from(object.value(u"llm"_s)), QueueLoad::from(object.value(u"queue"_s)) };
}

} // namespace mebrix::connection_check
