#pragma once

#include "screens/settings_cards/card_frame.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>

class QLabel;

namespace mebrix::controls {
class AppButton;
class AppTextField;
} // namespace mebrix::controls

namespace mebrix::screens {

// Changing the account's password on the device: the current one, the new one twice (each with
// a show/hide button), the device's minimum, and what the change did to the account's other
// sign-ins. The device decides what it accepts; the card only holds back what cannot succeed.
class PasswordCard final : public SettingsCardFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PasswordCard)
public:
    // `minimumLength`: the device's minimum (none when it states none).
    PasswordCard(
        transport::PinnedConnection connection, std::optional<int> minimumLength, QWidget* parent = nullptr);

    controls::AppTextField* currentField() const { return m_current; }
    controls::AppTextField* newField() const { return m_new; }
    controls::AppTextField* repeatField() const { return m_repeat; }
    // The show/hide buttons of the three fields, in order.
    controls::AppButton* visibilityButton(int field) const { return m_toggles.value(field); }
    controls::AppButton* changeButton() const { return m_change; }
    QLabel* minimumHint() const { return m_minimum; }
    QLabel* note() const { return m_note; }
    QLabel* result() const { return m_result; }
    QLabel* failure() const { return m_failure; }

    bool isBusy() const { return m_busy; }
    // The enable rule of "Change password".
    bool canChange() const;
    bool isTooShort() const;
    bool repetitionDiffers() const;
    bool isRevealed(int field) const { return m_revealed.value(field); }

    // Starts the change when it is allowed (the button and Enter in the repetition).
    void submit();

Q_SIGNALS:
    // The device changed the password; `otherSessionsEnded` of the user's sign-ins elsewhere ended.
    void passwordChanged(int otherSessionsEnded);

private:
    QCoro::Task<> change(QString current, QString next);
    void refresh();
    void retranslate();
    void toggle(int field);
    void showFailure();

    transport::PinnedConnection m_connection;
    std::optional<int> m_minimumLength;
    controls::AppTextField* m_current;
    controls::AppTextField* m_new;
    controls::AppTextField* m_repeat;
    QList<controls::AppButton*> m_toggles;
    QList<bool> m_revealed { false, false, false };
    QLabel* m_minimum;
    QLabel* m_note;
    controls::AppButton* m_change;
    QLabel* m_result;
    QLabel* m_failure;
    bool m_busy = false;
    std::optional<int> m_otherSessionsEnded;
    std::exception_ptr m_error;
};

} // namespace mebrix::screens
