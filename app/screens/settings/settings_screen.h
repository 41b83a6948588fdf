#pragma once

#include "pairing/pairing_service.h"
#include "rights/user_rights.h"
#include "screens/connected_appliance.h"
#include "screens/settings/make_settings_card.h"
#include "screens/settings/settings_sections.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QScrollArea;
class QVBoxLayout;

namespace mebrix::recording {
class RecordingSession;
}

namespace mebrix::screens {

struct AccountExit;
class AdministrationEntry;
class DeviceConnectionCard;
class JumpColumn;
class TechnicalDetailsCard;

// Everything the user can set, in three groups: the account (follows the user to every device),
// this computer, and more. Also hosts the connection check, sign-out and disconnect. When the
// window is wide enough a jump column beside the settings leads to each section.
class SettingsScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsScreen)
public:
    struct Actions {
        // Replaces the shell's rights (after a profile change).
        std::function<void(const rights::UserRights&)> rightsChanged;
        // Offered (jump column, administration entry) only while the rights allow managing users.
        std::function<void()> goToAdministration;
        // The shell's recording session, or null when none was made.
        std::function<recording::RecordingSession*()> recording;
        // After sign-out or disconnect: back to a fresh start.
        std::function<void()> backToStart;
        // The bodies of the account and microphone sections.
        SettingsCardFactory cards = makeSettingsCard;
        // Wires the connection check into the device card; none leaves "Verbindung prüfen" off.
        std::function<void(DeviceConnectionCard*, const ConnectedAppliance&)> connectionCheck;
    };

    SettingsScreen(ConnectedAppliance appliance, pairing::PairingService pairing, Actions actions,
        QWidget* parent = nullptr);
    ~SettingsScreen() override;

    static constexpr int contentMaxWidth = 640;
    // The width from which the jump column is shown.
    static constexpr int jumpColumnFromWidth = 800;
    static constexpr int scrollMs = 220;

    // Scrolls the section into view and marks it current; `admin` runs the action instead.
    void jumpTo(SettingsSection section);
    SettingsSection currentSection() const { return m_current; }
    bool isJumpColumnShown() const;
    bool isBusy() const { return m_busy; }
    std::exception_ptr lastFailure() const { return m_failure; }

    // Sign-out and disconnect with their questions (the buttons of the device card run them).
    QCoro::Task<> signOut();
    QCoro::Task<> disconnectDevice();

    QLabel* titleLabel() const { return m_title; }
    JumpColumn* jumpColumn() const { return m_jump; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* contentColumn() const { return m_column; }
    // The anchor of a section (its heading and body).
    QWidget* sectionWidget(SettingsSection section) const { return m_sections.value(section); }
    // The body the card factory made for a section, or null.
    QWidget* sectionBody(SettingsSection section) const { return m_bodies.value(section); }
    DeviceConnectionCard* deviceCard() const { return m_deviceCard; }
    // Whether the device card is shown dimmed (the device does not answer).
    bool isDeviceCardDimmed() const;
    TechnicalDetailsCard* technicalDetails() const { return m_technical; }
    AdministrationEntry* administrationEntry() const { return m_admin; }
    bool isScrolling() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* addSection(QVBoxLayout* column, SettingsSection section, QWidget* body);
    void retranslate();
    void refreshRights();
    void placeJumpColumn();
    void fitColumn();
    void followScroll(int value);
    void setBusy(bool busy);
    // Sign-out and disconnect: ask, then leave through `exit`; one at a time.
    QCoro::Task<> leave(std::function<QCoro::Task<bool>()> ask, QCoro::Task<> (*exit)(AccountExit));
    void finishExit(std::exception_ptr failure);

    ConnectedAppliance m_appliance;
    pairing::PairingService m_pairing;
    Actions m_actions;
    SettingsSection m_current = SettingsSection::profile;
    bool m_busy = false;
    bool m_asking = false;
    bool m_jumping = false;
    std::exception_ptr m_failure;

    JumpColumn* m_jump;
    QScrollArea* m_scroll;
    QWidget* m_page;
    QWidget* m_jumpSpace;
    QWidget* m_column;
    QLabel* m_title;
    QMap<SettingsGroup, QLabel*> m_groupTitles;
    QMap<SettingsGroup, QLabel*> m_groupHints;
    QMap<SettingsSection, QWidget*> m_sections;
    QMap<SettingsSection, QLabel*> m_headings;
    QMap<SettingsSection, QWidget*> m_bodies;
    DeviceConnectionCard* m_deviceCard = nullptr;
    QGraphicsOpacityEffect* m_deviceDimmer = nullptr;
    TechnicalDetailsCard* m_technical = nullptr;
    AdministrationEntry* m_admin = nullptr;
    QPointer<QPropertyAnimation> m_scrollAnimation;
};

} // namespace mebrix::screens
