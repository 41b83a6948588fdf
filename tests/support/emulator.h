#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace mebrix::testing {

// The appliance emulator as a child process of the test: started with QProcess on a free port,
// its first stdout line read as JSON, its control interface driven with plain blocking HTTP (no
// event loop runs while the test talks to it), and always stopped and waited for.
//
//   Emulator emulator;
//   QVERIFY2(emulator.start(), qPrintable(emulator.error()));
//   emulator.addFault({{"match", QJsonObject{{"path", "/api/v1/health"}}}, {"respond", …}});
//   … the client under test talks to emulator.port() with pin emulator.fingerprint() …
//   QJsonArray requests = emulator.requests();
class Emulator {
public:
    explicit Emulator(QStringList extraArguments = {});
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // Starts it and waits (at most 30 s) for its first line; false with error() on failure.
    bool start();
    void stop();
    const QString& error() const { return m_error; }

    int port() const { return m_port; }
    QString host() const { return m_host; }
    QString fingerprint() const { return m_fingerprint; }
    QString name() const { return m_name; }
    QUrl controlUrl() const { return m_control; }
    qint64 pid() const { return m_process.processId(); }

    struct Reply {
        int status = 0;
        QJsonValue body;
    };
    // One request to the control interface; `body` is sent as JSON when not undefined.
    Reply control(const QByteArray& method, const QString& pathAndQuery,
        const QJsonValue& body = QJsonValue::Undefined, int timeoutMs = 20000);

    void reset();
    QString addFault(const QJsonObject& rule); // the rule's id
    QString addConnectionFault(const QJsonObject& rule);
    // Recorded requests; with min > 0 waits (up to 10 s) until that many exist.
    QJsonArray requests(int min = 0, bool clear = false);
    // Recorded connections; with minClosed > 0 waits until that many are closed.
    QJsonArray connections(int minClosed = 0, bool clear = false);
    void clearRecords();
    // A new certificate (optionally under another name); its fingerprint.
    QString newCertificate(const QString& name = {});
    QString useCertificate(const QString& certPem, const QString& keyPem);
    void restoreCertificate();
    void requireSni(const QJsonValue& name, const QString& alert = {});
    // The seed password of a user (from GET /users).
    QString passwordOf(const QString& username);
    QString tokenFor(const QString& username);

private:
    QStringList m_arguments;
    QProcess m_process;
    QString m_error;
    int m_port = 0;
    QString m_host;
    QString m_fingerprint;
    QString m_name;
    QUrl m_control;
};

} // namespace mebrix::testing
