#pragma once

#include "controls/app_button.h"

#include "discovery/appliance_peer.h"
#include "pairing/manual_pairing_target.h"
#include "pairing/pairing_service.h"
#include "pairing/provided_appliances.h"
#include "screens/connected_appliance.h"
#include "screens/onboarding/discovery_run.h"
#include "screens/onboarding/onboarding_step.h"
#include "settings/setting_enums.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;

namespace mebrix::widgets {
class MebrixLogo;
}

namespace mebrix::screens {

class ChooseBody;
class ErrorCard;
class LoginBody;
class ManualBody;
class NoDeviceBody;
class SearchingBody;
class StepSwitcher;
class VerifyingBody;

// The appliances the IT team provides (default: ProvidedAppliances::load()).
using ProvidedSource = std::function<QList<pairing::ManualPairingTarget>()>;

// Leads a user from having no device to being signed in: searches the network, lets them pick a
// device or type its details, checks the certificate (pinning it on first contact, never
// replacing a pin) and signs in. Emits signedIn once; whoever shows it then replaces it.
//
// Every step after an awaited call happens only while the screen still exists, and nothing here
// waits on the UI thread.
class OnboardingScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnboardingScreen)
public:
    // `found`: devices a search already found (kept unique by key). `resumePeer`: the remembered
    // device that is paired but not signed in; the screen then verifies it at once and skips the
    // search. `provided`: the appliances the IT team lists; they are offered before anything the
    // search finds, and a found device with the same fingerprint is not offered twice.
    OnboardingScreen(pairing::PairingService pairing, QList<discovery::AppliancePeer> found,
        std::optional<discovery::AppliancePeer> resumePeer, DiscoveryFactory discovery = {},
        QWidget* parent = nullptr, ProvidedSource provided = {});
    ~OnboardingScreen() override;

    OnboardingStep step() const { return m_step; }
    const QList<discovery::AppliancePeer>& foundPeers() const { return m_found; }
    const QList<pairing::ManualPairingTarget>& providedAppliances() const { return m_provided; }
    // What the list offers: the provided appliances, then the found devices that are not one of them.
    QList<discovery::AppliancePeer> offeredPeers() const;
    const std::optional<discovery::AppliancePeer>& selectedPeer() const { return m_selected; }
    bool isBusy() const { return m_busy; }
    bool justPinned() const { return m_justPinned; }
    const std::optional<pairing::ManualInputError>& manualInputError() const { return m_manualInputError; }
    // The failure or signal shown in the error card, if any.
    std::exception_ptr error() const { return m_error; }

    // Parts, for tests and automation.
    QLabel* leadLabel() const { return m_lead; }
    controls::AppButton* backLink() const { return m_backLink; }
    ErrorCard* errorCard() const { return m_errorCard; }
    StepSwitcher* switcher() const { return m_switcher; }
    SearchingBody* searchingBody() const { return m_searchingBody; }
    ChooseBody* chooseBody() const { return m_chooseBody; }
    NoDeviceBody* noDeviceBody() const { return m_noDeviceBody; }
    ManualBody* manualBody() const { return m_manualBody; }
    VerifyingBody* verifyingBody() const { return m_verifyingBody; }
    LoginBody* loginBody() const { return m_loginBody; }

    static constexpr std::chrono::milliseconds searchTime { 8000 };
    static constexpr int maxContentWidth = 520;

    // The actions of the screen (what its buttons do).
    void searchAgain();
    void openManualEntry();
    void leaveManualEntry();
    void backToSearch();
    void connectTo(const discovery::AppliancePeer& peer);
    void submitManual();
    void signIn();

Q_SIGNALS:
    void signedIn(const mebrix::screens::ConnectedAppliance& appliance);
    void stepChanged(mebrix::screens::OnboardingStep step);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> search(bool keepKnown);
    QCoro::Task<> runConnect(discovery::AppliancePeer peer);
    // Typed in (`provided` false) or listed by the IT team: the same check, but a provided one
    // returns to the list on a refusal.
    QCoro::Task<> runManual(pairing::ManualPairingTarget target, bool provided);
    QCoro::Task<> runSignIn(discovery::AppliancePeer peer, QString username, QString password);

    void addFound(const discovery::AppliancePeer& peer);
    void endSearchFor(int generation);
    void setStep(OnboardingStep step);
    void render();
    void retranslate();
    void focusStep(QWidget* page);
    void escape();
    QWidget* pageFor(OnboardingStep step) const;

    pairing::PairingService m_pairing;
    DiscoveryRun m_discovery;
    int m_searchGeneration = 0;

    OnboardingStep m_step = OnboardingStep::searching;
    QList<discovery::AppliancePeer> m_found;
    QList<pairing::ManualPairingTarget> m_provided;
    std::optional<discovery::AppliancePeer> m_selected;
    bool m_busy = false;
    bool m_justPinned = false;
    std::optional<pairing::ManualInputError> m_manualInputError;
    std::exception_ptr m_error;
    std::exception_ptr m_wordedError;
    settings::AppLanguage m_wordingLanguage = settings::AppLanguage::system;

    QScrollArea* m_scroll;
    widgets::MebrixLogo* m_logo;
    QLabel* m_title;
    QLabel* m_lead;
    controls::AppButton* m_backLink;
    StepSwitcher* m_switcher;
    SearchingBody* m_searchingBody;
    ChooseBody* m_chooseBody;
    NoDeviceBody* m_noDeviceBody;
    ManualBody* m_manualBody;
    VerifyingBody* m_verifyingBody;
    LoginBody* m_loginBody;
    ErrorCard* m_errorCard;
};

} // namespace mebrix::screens
