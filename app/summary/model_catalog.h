#pragma once

#include "summary/llm_model.h"

#include <QJsonValue>
#include <QList>
#include <optional>

namespace mebrix::summary {

// The language models of the appliance, as GET /api/v1/models lists them.
struct ModelCatalog {
    QList<LlmModel> models;
    std::optional<QString> defaultModel; // the device's default model name
    bool reachable = false; // the device can reach its language-model service
    std::optional<QString> detail;

    // Tolerant: a non-object gives the empty catalogue (no models, not reachable).
    static ModelCatalog parse(const QJsonValue& decoded);

    // There is something to choose: reachable and at least one model.
    bool hasChoice() const { return reachable && !models.isEmpty(); }
};

} // namespace mebrix::summary
