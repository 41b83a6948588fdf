#pragma once

#include "screens/settings_cards/card_frame.h"

#include <QPointer>
#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace mebrix::controls {
class AppButton;
class StatusBadge;
} // namespace mebrix::controls

namespace mebrix::screens {

class ErrorCard;

// The paired device: its name with the "trusted" badge, the connection check, sign-out and
// disconnect, and the note that tells the two apart. The connection check itself lives elsewhere:
// whoever wires it gives the card its action, tells it while a check runs, and hands it the
// report to show.
class DeviceConnectionCard final : public SettingsCardFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceConnectionCard)
public:
    DeviceConnectionCard(QString deviceName, std::function<void()> signOut, std::function<void()> disconnect,
        QWidget* parent = nullptr);

    // What "Verbindung prüfen" runs; none leaves the button off.
    void setCheckAction(std::function<void()> action);
    // While a check runs the button turns its spinner and takes no second start.
    void setCheckRunning(bool running);
    bool isCheckRunning() const { return m_checkRunning; }
    // The report of the last check, shown under the buttons (the card takes it; null removes it).
    void setCheckReport(QWidget* report);
    QWidget* checkReport() const { return m_report; }

    // Sign-out or disconnect is under way: both are off (and the check too).
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // The failure of the last sign-out or disconnect (null: none), in the friendly wording.
    void setFailure(std::exception_ptr failure);

    QLabel* nameLabel() const { return m_name; }
    controls::StatusBadge* trustedBadge() const { return m_badge; }
    controls::AppButton* checkButton() const { return m_check; }
    controls::AppButton* signOutButton() const { return m_signOut; }
    controls::AppButton* disconnectButton() const { return m_disconnect; }
    ErrorCard* errorCard() const { return m_error; }

private:
    void retranslate();
    void refreshButtons();

    std::function<void()> m_signOutAction;
    std::function<void()> m_disconnectAction;
    std::function<void()> m_checkAction;
    bool m_checkRunning = false;
    bool m_busy = false;
    std::exception_ptr m_failure;

    QLabel* m_icon;
    QLabel* m_name;
    controls::StatusBadge* m_badge;
    controls::AppButton* m_check;
    controls::AppButton* m_signOut;
    controls::AppButton* m_disconnect;
    QVBoxLayout* m_reportSlot;
    QPointer<QWidget> m_report;
    QLabel* m_note;
    ErrorCard* m_error;
};

} // namespace mebrix::screens
