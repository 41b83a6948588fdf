#pragma once

#include "connection_check/connection_check.h"
#include "discovery/appliance_peer.h"
#include "pairing/pairing_service.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

namespace mebrix::controls {
class AppButton;
}

namespace mebrix::screens {

class ConnectionCheckReport;

// "Verbindung prüfen" with its report beneath, ready to sit in a settings card: runs the check
// for one paired device, shows a running stage while it works, and ignores a second start while
// a check runs. The report stays hidden until the first check.
//
//   auto* panel = new ConnectionCheckPanel(pairingService, appliance.peer, card);
//   panel->setCheckAllowed(!signingOut); // the screen's own busy state also disables the button
class ConnectionCheckPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConnectionCheckPanel)
public:
    ConnectionCheckPanel(
        pairing::PairingService service, discovery::AppliancePeer peer, QWidget* parent = nullptr);

    // Starts a check; does nothing while one runs or while checks are not allowed.
    void start();
    bool isRunning() const { return m_running; }
    // The last finished check, none before the first.
    const std::optional<connection_check::ConnectionReport>& lastReport() const { return m_lastReport; }

    // False while the hosting screen is busy elsewhere (signing out, disconnecting).
    void setCheckAllowed(bool allowed);

    controls::AppButton* button() const { return m_button; }
    ConnectionCheckReport* report() const { return m_report; }

Q_SIGNALS:
    void started();
    void progressed(const mebrix::connection_check::ConnectionReport& shown);
    void finished(const mebrix::connection_check::ConnectionReport& report);

private:
    QCoro::Task<> run();
    void refreshButton();
    void retranslate();

    pairing::PairingService m_service;
    discovery::AppliancePeer m_peer;
    controls::AppButton* m_button;
    ConnectionCheckReport* m_report;
    std::optional<connection_check::ConnectionReport> m_lastReport;
    bool m_running = false;
    bool m_allowed = true;
};

} // namespace mebrix::screens
