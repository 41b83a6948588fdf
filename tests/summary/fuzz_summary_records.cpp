// Any bytes as an appliance answer of the summary family: every tolerant reader must give a record
// or none, never crash and never throw; what they give must be safe to show.
#include "l10n/l.h"
#include "summary/insight.h"
#include "summary/model_catalog.h"
#include "summary/model_naming.h"
#include "summary/session_jobs.h"
#include "summary/summary_result.h"
#include "summary/summary_run_start.h"
#include "summary/summary_view.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>

namespace {

using namespace mebrix::summary;

void readAll(const QJsonValue& value)
{
    static const auto& de = mebrix::l10n::L::forLocale(QStringLiteral("de"));
    const ModelCatalog catalog = ModelCatalog::parse(value);
    for (const LlmModel& model : catalog.models) {
        (void)modelDetailLine(model.name, model.sizeBytes);
        (void)modelLabel(model.name);
    }
    (void)summaryModelItems(catalog, de);
    (void)summaryModelValueIn(catalog, catalog.defaultModel);
    (void)LlmModel::tryFrom(value);

    const SessionJobs jobs = SessionJobs::parse(value);
    (void)jobs.current();
    (void)jobs.isBusy();
    const auto result = SummaryResult::tryFrom(value);
    for (bool transcript : { false, true })
        (void)SummaryView::from(transcript, jobs, result);
    (void)SummaryRunStart::tryFrom(value);
    (void)SummaryJob::tryFrom(value);
    (void)SummaryJob::tryFromPart(QStringLiteral("summary"), value);
    (void)Insight::tryFrom(value);
    (void)Insight::parseList(value);
    if (value.isString()) {
        (void)modelDisplayName(value.toString());
        (void)modelParameterSize(value.toString());
    }
    if (value.isDouble())
        (void)formatModelSize(static_cast<qint64>(value.toDouble()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    QJsonValue root;
    if (document.isObject())
        root = document.object();
    else if (document.isArray())
        root = document.array();
    else
        root = QString::fromUtf8(bytes); // names and other texts
    readAll(root);
    // Records nest: elements of arrays and values of objects are records themselves.
    if (root.isArray()) {
        for (const QJsonValue& element : root.toArray())
            readAll(element);
    } else if (root.isObject()) {
        const QJsonObject object = root.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            readAll(it.value());
            (void)SummaryJob::tryFromPart(it.key(), it.value());
        }
    }
    return 0;
}
