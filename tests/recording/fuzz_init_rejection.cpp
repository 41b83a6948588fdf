// Reading the acknowledgement never throws or crashes; an acceptance is only ever an object with
// "status": "recording", and every refusal carries a message.
#include "recording/recording_contract.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto rejection = mebrix::recording::initRejection(text);
    if (!rejection) {
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        if (!doc.isObject()
            || doc.object().value(QStringLiteral("status")).toString() != QStringLiteral("recording"))
            std::abort();
        return 0;
    }
    if (rejection->message.isEmpty())
        std::abort();
    if (rejection->code && rejection->code->isEmpty())
        std::abort();
    (void)rejection->alreadyRecording();
    (void)mebrix::recording::accountDisabledInPayload(text);
    return 0;
}
