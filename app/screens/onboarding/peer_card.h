#pragma once

#include "controls/app_button.h"

#include "discovery/appliance_peer.h"
#include "screens/onboarding/onboarding_card.h"

class QLabel;

namespace mebrix::screens {

// One found or provided device: its icon, display name, a short note (on the network, or provided
// by the IT team) and a "Connect" button. A click on the card or the button asks to connect to it.
// Assistive technology sees a group named by the device and described by the note.
class PeerCard final : public OnboardingCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PeerCard)
public:
    explicit PeerCard(discovery::AppliancePeer peer, bool provided = false, QWidget* parent = nullptr);

    const discovery::AppliancePeer& peer() const { return m_peer; }
    bool isProvided() const { return m_provided; }
    QLabel* noteLabel() const { return m_note; }
    controls::AppButton* connectButton() const { return m_connect; }
    void setBusy(bool busy);
    void retranslate();

Q_SIGNALS:
    void connectRequested(const mebrix::discovery::AppliancePeer& peer);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshIcon();

    discovery::AppliancePeer m_peer;
    bool m_provided;
    QLabel* m_icon;
    QLabel* m_name;
    QLabel* m_note;
    controls::AppButton* m_connect;
};

} // namespace mebrix::screens
