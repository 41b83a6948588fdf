#include "export/export_client.h"

#include "meetings/sessions_paths.h"
#include "transport/auth_exception.h"
#include "transport/authorized_request.h"
#include "transport/request_log.h"
#include "json/ordered_json_writer.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace mebrix::exports {

QString exportEventsPath(QStringView meetingId)
{
    return meetings::sessionPath(meetingId) + u"/export-events"_s;
}

QByteArray buildExportEventsBody(const ExportChoice& choice)
{
    return json::OrderedJsonWriter().add(u"parts", QJsonArray::fromStringList(choice.partCodes())).toJson();
}

ExportReport exportReportForStatus(int status)
{
    switch (status) {
    case 200:
    case 204:
        // Answered without the JSON the request layer insists on: the device still logged it.
        return ExportReport::logged;
    case 403:
        return ExportReport::forbidden;
    case 404:
        return ExportReport::notSupported;
    default:
        return ExportReport::failed;
    }
}

ExportClient::ExportClient(transport::PinnedConnection connection, std::chrono::milliseconds timeout)
    : m_connection(std::move(connection))
    , m_timeout(timeout)
{
}

namespace {

// A free coroutine over copies, so the client may go away while the request runs.
QCoro::Task<ExportReport> sendReport(transport::DeviceRequest request, QString note)
{
    try {
        auto call = transport::authorizedPost(std::move(request));
        co_await std::move(call);
    } catch (const transport::AuthServerException& e) {
        co_return exportReportForStatus(e.statusCode());
    } catch (const transport::AuthNotMebrixException& e) {
        co_return exportReportForStatus(e.statusCode());
    } catch (...) {
        co_return ExportReport::failed;
    }
    transport::RequestLog::instance().note(note);
    co_return ExportReport::logged;
}

} // namespace

QCoro::Task<ExportReport> ExportClient::report(const ExportChoice& choice, const QString& meetingId) const
{
    if (choice.isEmpty())
        co_return ExportReport::failed;
    const QString path = exportEventsPath(meetingId);
    auto request = transport::DeviceRequest::to(m_connection, path, m_timeout);
    request.payload = buildExportEventsBody(choice);
    // A device without an export audit answers 404; that is no fault worth a log line.
    request.benignStatuses = { 404 };
    const QString note = u"POST "_s + path + u" -> 2xx, Teile "_s + choice.partCodes().join(u',');
    auto task = sendReport(std::move(request), note);
    co_return co_await std::move(task);
}

} // namespace mebrix::exports
