/*
 * Decides at start-up between splash, onboarding and shell. The first show event starts run(),
 * which merges duplicate pins, then tries the last used device and searches for others side by
 * side; the first device with a pin and an unexpired session connects. m_searching and m_connected
 * are the state behind rebuild(), which swaps the content widget when the wanted view changes. The
 * coroutines test a guarded pointer before they touch the gate after a wait, as it may be gone by
 * then.
 */
#include "screens/launch_gate.h"

#include "pairing/peer_identity.h"
#include "screens/onboarding/onboarding_screen.h"
#include "screens/shell/app_shell.h"
#include "screens/splash_view.h"
#include "trust/create_trust_store.h"
#include "widgets/screen_stack.h"

#include <QLayout>
#include <QVBoxLayout>

namespace mebrix::screens {

using discovery::AppliancePeer;

LaunchGate::LaunchGate(QWidget* parent)
    : LaunchGate(Services {}, parent)
{
}

LaunchGate::LaunchGate(Services services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_pairing(m_services.pairing)
    , m_discovery(m_services.discovery)
{
    setObjectName(QStringLiteral("launchGate"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_content = new SplashView(this);
    layout->addWidget(m_content);
}

// The discovery run cancels and stops its search on the way out.
LaunchGate::~LaunchGate() = default;

SplashView* LaunchGate::splash() const
{
    return qobject_cast<SplashView*>(m_content.data());
}

OnboardingScreen* LaunchGate::onboarding() const
{
    return qobject_cast<OnboardingScreen*>(m_content.data());
}

AppShell* LaunchGate::shell() const
{
    return qobject_cast<AppShell*>(m_content.data());
}

pairing::PairingService LaunchGate::pairingService()
{
    // Without an injected service, one is created on first use. Callers get a copy, which lets a
    // coroutine go on using its own after the gate is destroyed.
    if (!m_pairing)
        m_pairing.emplace(trust::createTrustStore());
    return *m_pairing;
}

void LaunchGate::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    start();
}

void LaunchGate::start()
{
    if (m_started)
        return;
    // Show events come again whenever the gate is hidden and shown; the flag lets the launch run
    // only once.
    m_started = true;
    run();
}

QCoro::Task<> LaunchGate::run()
{
    const QPointer<LaunchGate> self(this);
    const pairing::PairingService pairing = pairingService();
    try {
        co_await pairing.mergeDuplicatePins();
    } catch (...) {
        // A store that cannot be read shows up later, on the onboarding screen.
    }
    if (!self)
        co_return;
    // Not awaited: the task runs to its first suspension and the search then starts beside it,
    // unless resume() has already decided by then.
    resume();
    if (self)
        search();
}

QCoro::Task<> LaunchGate::resume()
{
    const QPointer<LaunchGate> self(this);
    const pairing::PairingService pairing = pairingService();
    try {
        const std::optional<trust::KnownEndpoint> endpoint = co_await pairing.lastEndpoint();
        if (!endpoint)
            co_return;
        const AppliancePeer peer = pairing::toPeer(*endpoint);
        const std::optional<trust::PinnedAppliance> pin = co_await pairing.pinnedFor(peer);
        if (!pin || !self)
            co_return;
        // The onboarding gets this peer only through its constructor, so it is stored before any
        // step below can build that view.
        m_resumePeer = peer;
        rebuild();
        const std::optional<trust::DeviceSession> session = co_await pairing.sessionFor(peer);
        if (!self)
            co_return;
        if (session && !session->isExpired()) {
            co_await consider(peer, false);
            co_return;
        }
        // Paired, but signed out: the onboarding verifies this device and asks for the password.
        endDiscovery();
        // Unless a found device has connected in the meantime, rebuild() now picks the onboarding.
        m_searching = false;
        rebuild();
    } catch (...) {
    }
}

void LaunchGate::search()
{
    if (!m_searching || m_connected)
        return; // the remembered device already decided
    m_discovery.subscribe(
        this, [this](const AppliancePeer& peer) { consider(peer, true); },
        [this] {
            if (!m_connected) {
                m_searching = false;
                rebuild();
            }
        },
        [this](const discovery::DiscoveryFailure&) {
            m_searching = false;
            rebuild();
        });
    try {
        m_discovery.start(m_services.searchTime);
    } catch (...) {
        m_discovery.cancel();
        m_searching = false;
        rebuild();
    }
}

// The peer is taken by value because the coroutine outlives the reference that the search callback
// was given.
QCoro::Task<> LaunchGate::consider(AppliancePeer peer, bool discovered)
{
    if (discovered) {
        // Found devices are collected even while another one is being considered, once per key,
        // because the onboarding is built with this list.
        const bool known = std::any_of(m_found.cbegin(), m_found.cend(),
            [&peer](const AppliancePeer& p) { return p.key() == peer.key(); });
        if (!known)
            m_found.append(peer);
    }
    // One device at a time, and only the first that works.
    if (m_connected || m_considering)
        co_return;
    // Set before the first wait, so that a device found during it turns back at the check above.
    m_considering = true;

    const QPointer<LaunchGate> self(this);
    const pairing::PairingService pairing = pairingService();
    try {
        const std::optional<trust::PinnedAppliance> pin = co_await pairing.pinnedFor(peer);
        const std::optional<trust::DeviceSession> session = co_await pairing.sessionFor(peer);
        if (pin && session && !session->isExpired()) {
            const transport::PinnedConnection connection = co_await pairing.connectionFor(peer);
            // This still counts after the search has ended: the shell then replaces the
            // onboarding.
            if (self && !m_connected)
                connectAppliance(ConnectedAppliance { peer, connection, session->username });
        }
    } catch (...) {
    }
    // Reached after an exception too; otherwise one failed device would block all later ones.
    if (self)
        m_considering = false;
}

void LaunchGate::connectAppliance(ConnectedAppliance appliance)
{
    endDiscovery();
    // The shell is built from *m_connected, so it must be filled before rebuild().
    m_connected = std::move(appliance);
    m_searching = false;
    rebuild();
}

void LaunchGate::endDiscovery()
{
    m_discovery.cancel();
    m_discovery.stopSoon();
}

void LaunchGate::rebuild()
{
    // Searching outranks a connection, so whoever wants to leave the splash must clear m_searching
    // first.
    const View wanted = m_searching ? View::splash : m_connected ? View::shell : View::onboarding;
    if (wanted == m_view)
        return;
    m_view = wanted;
    QWidget* next = nullptr;
    switch (wanted) {
    case View::splash:
        next = new SplashView(this);
        break;
    case View::onboarding: {
        auto* onboarding
            = new OnboardingScreen(pairingService(), m_found, m_resumePeer, m_services.discovery, this);
        connect(onboarding, &OnboardingScreen::signedIn, this, &LaunchGate::connectAppliance);
        next = onboarding;
        break;
    }
    case View::shell: {
        auto* shell = new AppShell(*m_connected, pairingService(), this);
        // Queued, so the shell's signal returns before the gate that holds the shell is replaced.
        connect(shell, &AppShell::signedOut, this, &LaunchGate::returnToStart, Qt::QueuedConnection);
        next = shell;
        break;
    }
    }
    QWidget* previous = m_content;
    if (previous) {
        // The layout hands back the old item; it belongs to us now.
        delete layout()->replaceWidget(previous, next);
        previous->hide();
        // Deletion waits for the event loop, because the previous view may still be on the call
        // stack: the onboarding's signedIn() leads straight here.
        previous->deleteLater();
    } else {
        layout()->addWidget(next);
    }
    m_content = next;
    next->show();
    if (isVisible())
        next->setFocus(Qt::OtherFocusReason);
    Q_EMIT viewChanged(wanted);
}

void LaunchGate::returnToStart()
{
    // Only the services are handed on; the fresh gate has no device or search result and goes
    // through the launch steps again when shown.
    auto* fresh = new LaunchGate(m_services);
    if (auto* stack = widgets::ScreenStack::of(this)) {
        stack->replaceAll(fresh);
        return;
    }
    // A gate shown on its own (no app root around it) hands its place over directly.
    QWidget* parent = parentWidget();
    // replaceWidget() returns null when this gate is not in the parent's layout; the fresh one
    // then takes over parent and geometry by hand.
    QLayoutItem* replaced
        = parent && parent->layout() ? parent->layout()->replaceWidget(this, fresh) : nullptr;
    if (replaced) {
        delete replaced;
        fresh->show();
    } else {
        fresh->setParent(parent);
        fresh->setGeometry(geometry());
        fresh->show();
    }
    hide();
    deleteLater();
}

} // namespace mebrix::screens
