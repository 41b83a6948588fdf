#pragma once

#include "controls/app_button.h"

#include "pairing/pairing_service.h"
#include "screens/connected_appliance.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;

namespace mebrix::screens {

// Stands in for the app shell until it exists: who is signed in on which device, and signing out
// (the session is forgotten, the device stays trusted).
class SignedInPlaceholder final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignedInPlaceholder)
public:
    SignedInPlaceholder(
        ConnectedAppliance appliance, pairing::PairingService pairing, QWidget* parent = nullptr);

    const ConnectedAppliance& appliance() const { return m_appliance; }
    QLabel* deviceLabel() const { return m_device; }
    QLabel* userLabel() const { return m_user; }
    controls::AppButton* signOutButton() const { return m_signOut; }

    void signOut();

Q_SIGNALS:
    // Sign-out is done; the caller returns to a fresh launch gate.
    void signedOut();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> runSignOut();
    void retranslate();

    ConnectedAppliance m_appliance;
    pairing::PairingService m_pairing;
    bool m_busy = false;
    QLabel* m_title;
    QLabel* m_deviceCaption;
    QLabel* m_device;
    QLabel* m_userCaption;
    QLabel* m_user;
    controls::AppButton* m_signOut;
    QLabel* m_error;
};

} // namespace mebrix::screens
