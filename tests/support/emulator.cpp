/*
 * Runs the emulator process and talks to its control interface over blocking sockets. start() has
 * to succeed before anything else is called, because the control URL that the other calls use
 * comes from the JSON line it reads. The helpers below all go through control(), which opens a new
 * connection for each request. Those that return something pick one field out of the reply, so a
 * failed request shows up as an empty string or array, not as an error.
 */
#include "support/emulator.h"

#include "transport/http_response_parser.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace mebrix::testing {

Emulator::Emulator(QStringList extraArguments)
    : m_arguments(std::move(extraArguments))
{
}

Emulator::~Emulator()
{
    // QProcess's own destructor would kill a running child; stop() first gives it the chance to
    // end by itself.
    stop();
}

bool Emulator::start()
{
    QString program = qEnvironmentVariable("MEBRIX_EMULATOR");
    // MEBRIX_EMULATOR wins; the path in the source tree is only the fallback.
    if (program.isEmpty())
        program = qEnvironmentVariable("MEBRIX_SOURCE_DIR") + u"/tools/appliance-emulator/mebrix-emulator"_s;
    m_process.setProgram(program);
    // Port 0 lets the system choose, so the real port is known only from the first line.
    m_process.setArguments(QStringList { u"--listen"_s, u"127.0.0.1:0"_s } + m_arguments);
    // Forwards stderr to the test's output and keeps stdout readable here for the JSON line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        m_error = u"emulator did not start: "_s + m_process.errorString();
        return false;
    }
    QByteArray line;
    QElapsedTimer waited;
    waited.start();
    // Waiting in slices of 200 ms notices an emulator that exits early. A complete line already
    // buffered still counts, even if the process has ended since.
    while (!m_process.canReadLine()) {
        if (waited.elapsed() > 30000 || m_process.state() != QProcess::Running) {
            m_error = u"emulator printed no first line"_s;
            stop();
            return false;
        }
        m_process.waitForReadyRead(200);
    }
    line = m_process.readLine();
    const QJsonObject info = QJsonDocument::fromJson(line).object();
    m_port = info.value(u"port"_s).toInt();
    m_host = info.value(u"host"_s).toString();
    m_fingerprint = info.value(u"fingerprint"_s).toString();
    m_name = info.value(u"name"_s).toString();
    m_control = QUrl(info.value(u"control"_s).toString());
    // Text that is not JSON parses to an empty object, so it ends here with port 0.
    if (m_port <= 0 || m_fingerprint.size() != 64 || !m_control.isValid()) {
        m_error = u"unexpected first line: "_s + QString::fromUtf8(line);
        stop();
        return false;
    }
    return true;
}

void Emulator::stop()
{
    // Makes repeated calls harmless: start() stops after a failure, and the destructor stops
    // again.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // terminate() only asks. After 10 s the process is killed, and the second wait collects it.
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

Emulator::Reply Emulator::control(
    const QByteArray& method, const QString& pathAndQuery, const QJsonValue& body, int timeoutMs)
{
    Reply reply;
    QTcpSocket socket;
    // Keeps an application-wide proxy set by a test from rerouting control requests.
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.connectToHost(m_control.host(), quint16(m_control.port()));
    // Without a connection the status stays 0 and the body null.
    if (!socket.waitForConnected(5000))
        return reply;
    QByteArray payload;
    // Pass an object or an array: any other defined value is sent as [].
    if (!body.isUndefined())
        payload = body.isObject() ? QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)
                                  : QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    // The path goes out as given, so callers must encode it. The length counts the payload's
    // bytes, 0 without a body.
    QByteArray request = method + ' ' + pathAndQuery.toUtf8()
        + " HTTP/1.1\r\nHost: " + m_control.host().toUtf8() + ':' + QByteArray::number(m_control.port())
        + "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(payload.size()) + "\r\n\r\n" + payload;
    socket.write(request);
    socket.waitForBytesWritten(5000);
    transport::HttpResponseParser parser;
    QByteArray received;
    QElapsedTimer waited;
    waited.start();
    while (!parser.messageComplete() && !parser.failed() && waited.elapsed() < timeoutMs) {
        // Buffered bytes are checked first, since waitForReadyRead() reports only new ones. A
        // quiet slice on an open connection just tries again, as the emulator may hold a reply
        // back.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(200)) {
            if (socket.state() != QAbstractSocket::ConnectedState) {
                parser.finish();
                break;
            }
            continue;
        }
        parser.feed(socket.readAll());
    }
    received = parser.takeBody();
    reply.status = parser.head().status;
    const QJsonDocument document = QJsonDocument::fromJson(received);
    // An empty or invalid body becomes an empty array, whose toObject() is empty too.
    reply.body = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    return reply;
}

void Emulator::reset()
{
    control("POST", u"/reset"_s, QJsonObject {});
}

QString Emulator::addFault(const QJsonObject& rule)
{
    return control("POST", u"/faults"_s, rule).body.toObject().value(u"id"_s).toString();
}

QString Emulator::addConnectionFault(const QJsonObject& rule)
{
    return control("POST", u"/connection-faults"_s, rule).body.toObject().value(u"id"_s).toString();
}

QJsonArray Emulator::requests(int min, bool clear)
{
    QUrlQuery query;
    // The emulator's 10 s wait stays below control()'s default of 20 s, so its answer arrives
    // before the client gives up. For example, requests(3, true) asks for
    // /requests?min=3&timeout=10&clear=1.
    if (min > 0) {
        query.addQueryItem(u"min"_s, QString::number(min));
        query.addQueryItem(u"timeout"_s, u"10"_s);
    }
    if (clear)
        query.addQueryItem(u"clear"_s, u"1"_s);
    const QString suffix = query.isEmpty() ? QString() : u"?"_s + query.toString();
    return control("GET", u"/requests"_s + suffix).body.toObject().value(u"requests"_s).toArray();
}

QJsonArray Emulator::connections(int minClosed, bool clear)
{
    QUrlQuery query;
    if (minClosed > 0) {
        query.addQueryItem(u"min"_s, QString::number(minClosed));
        query.addQueryItem(u"timeout"_s, u"10"_s);
    }
    if (clear)
        query.addQueryItem(u"clear"_s, u"1"_s);
    const QString suffix = query.isEmpty() ? QString() : u"?"_s + query.toString();
    return control("GET", u"/connections"_s + suffix).body.toObject().value(u"connections"_s).toArray();
}

void Emulator::clearRecords()
{
    control("DELETE", u"/requests"_s);
    control("DELETE", u"/connections"_s);
}

QString Emulator::newCertificate(const QString& name)
{
    QJsonObject body;
    if (!name.isEmpty())
        body.insert(u"name"_s, name);
    return control("POST", u"/certificate"_s, body).body.toObject().value(u"fingerprint"_s).toString();
}

QString Emulator::useCertificate(const QString& certPem, const QString& keyPem)
{
    // The JSON writer escapes the PEM's line breaks, so the text can be passed unchanged.
    const Reply reply = control(
        "POST", u"/certificate"_s, QJsonObject { { u"cert_pem"_s, certPem }, { u"key_pem"_s, keyPem } });
    return reply.body.toObject().value(u"fingerprint"_s).toString();
}

void Emulator::restoreCertificate()
{
    // The same path serves all three certificate calls; the keys in the body tell them apart.
    control("POST", u"/certificate"_s, QJsonObject { { u"restore"_s, true } });
}

void Emulator::requireSni(const QJsonValue& name, const QString& alert)
{
    // As a JSON value, the name can also be null, which differs from an empty string.
    QJsonObject body { { u"require"_s, name } };
    if (!alert.isEmpty())
        body.insert(u"alert"_s, alert);
    control("POST", u"/sni"_s, body);
}

QString Emulator::passwordOf(const QString& username)
{
    // Fetches the list on each call; an unknown user gives an empty string.
    const QJsonArray users = control("GET", u"/users"_s).body.toObject().value(u"users"_s).toArray();
    for (const QJsonValue& user : users) {
        if (user.toObject().value(u"username"_s).toString() == username)
            return user.toObject().value(u"password"_s).toString();
    }
    return {};
}

QString Emulator::tokenFor(const QString& username)
{
    return control("POST", u"/tokens"_s, QJsonObject { { u"username"_s, username } })
        .body.toObject()
        .value(u"token"_s)
        .toString();
}

} // namespace mebrix::testing
