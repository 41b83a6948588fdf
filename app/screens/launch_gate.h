#pragma once

#include "discovery/appliance_peer.h"
#include "pairing/pairing_service.h"
#include "screens/connected_appliance.h"
#include "screens/onboarding/discovery_run.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <optional>

namespace mebrix::screens {

class AppShell;
class OnboardingScreen;
class SplashView;

// The home screen and the program's first decision: which device to talk to and whether its
// sign-in still holds. Quietly tries the device used last and, at the same time, searches the
// network for 6 seconds; a paired device with a valid sign-in opens the signed-in app at once.
// Otherwise it hands over to the onboarding with what the search found (and the remembered
// device when that one is paired but signed out). Shows the splash while it tries.
class LaunchGate final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LaunchGate)
public:
    // What the gate works with; the defaults are the real ones (tests inject their own).
    struct Services {
        // None: a service over the OS credential storage, made on first use.
        std::optional<pairing::PairingService> pairing;
        // None: the combined platform and query search.
        DiscoveryFactory discovery;
        std::chrono::milliseconds searchTime { 6000 };
    };

    enum class View { splash, onboarding, shell };

    explicit LaunchGate(QWidget* parent = nullptr);
    explicit LaunchGate(Services services, QWidget* parent = nullptr);
    ~LaunchGate() override;

    View view() const { return m_view; }
    bool isSearching() const { return m_searching; }
    bool isConsidering() const { return m_considering; }
    const QList<discovery::AppliancePeer>& foundPeers() const { return m_found; }
    const std::optional<discovery::AppliancePeer>& resumePeer() const { return m_resumePeer; }
    const std::optional<ConnectedAppliance>& connectedAppliance() const { return m_connected; }

    // The part shown now (null when another view is shown).
    SplashView* splash() const;
    OnboardingScreen* onboarding() const;
    AppShell* shell() const;

    // Begins when the gate is first shown; calling it earlier (or again) is harmless.
    void start();

Q_SIGNALS:
    void viewChanged(mebrix::screens::LaunchGate::View view);

protected:
    void showEvent(QShowEvent* event) override;

private:
    pairing::PairingService pairingService();
    QCoro::Task<> run();
    QCoro::Task<> resume();
    void search();
    QCoro::Task<> consider(discovery::AppliancePeer peer, bool discovered);
    void connectAppliance(ConnectedAppliance appliance);
    void endDiscovery();
    void rebuild();
    void returnToStart();

    Services m_services;
    std::optional<pairing::PairingService> m_pairing;
    DiscoveryRun m_discovery;
    bool m_started = false;

    QList<discovery::AppliancePeer> m_found;
    std::optional<ConnectedAppliance> m_connected;
    bool m_searching = true;
    bool m_considering = false;
    std::optional<discovery::AppliancePeer> m_resumePeer;

    View m_view = View::splash;
    QPointer<QWidget> m_content;
};

} // namespace mebrix::screens
