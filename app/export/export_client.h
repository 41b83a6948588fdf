#pragma once

#include "export/export_choice.h"
#include "transport/pinned_connection.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>

namespace mebrix::exports {

// "/api/v1/sessions/" + the meeting id as one encoded segment + "/export-events".
QString exportEventsPath(QStringView meetingId);
// {"parts":[the codes of the chosen parts, in document order]}
QByteArray buildExportEventsBody(const ExportChoice& choice);

// Tells the appliance about a finished export (it keeps an audit of exports). Stateless, like the
// other clients; never throws: every failure is one of the report's values.
class ExportClient {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout { 10000 };

    explicit ExportClient(
        transport::PinnedConnection connection, std::chrono::milliseconds timeout = kDefaultTimeout);

    // A choice without parts is `failed` without a request.
    QCoro::Task<ExportReport> report(const ExportChoice& choice, const QString& meetingId) const;

private:
    transport::PinnedConnection m_connection;
    std::chrono::milliseconds m_timeout;
};

// The report for an HTTP status the request layer refused as a failure.
ExportReport exportReportForStatus(int status);

} // namespace mebrix::exports
