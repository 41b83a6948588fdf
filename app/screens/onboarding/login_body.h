#pragma once

#include "controls/app_button.h"
#include "controls/app_text_field.h"
#include "controls/status_badge.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace mebrix::screens {

// Step "login": the reassurance that the connection is secure (and, right after pinning, that
// the device is now trusted), user name, password and "Sign in".
class LoginBody final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginBody)
public:
    explicit LoginBody(QWidget* parent = nullptr);

    QString username() const;
    QString password() const;
    void clearPassword();

    void setJustPinned(bool justPinned);
    void setBusy(bool busy);
    void retranslate();
    // Puts the cursor into the user name, or into the password when a name is there.
    void focusFirstField();

    controls::StatusBadge* badge() const { return m_badge; }
    QLabel* trustNote() const { return m_trustNote; }
    QLineEdit* usernameField() const { return m_username->lineEdit(); }
    QLineEdit* passwordField() const { return m_password->lineEdit(); }
    controls::AppButton* signInButton() const { return m_signIn; }

Q_SIGNALS:
    void signInRequested();

private:
    bool m_justPinned = false;
    controls::StatusBadge* m_badge;
    QLabel* m_trustNote;
    controls::AppTextField* m_username;
    controls::AppTextField* m_password;
    controls::AppButton* m_signIn;
};

} // namespace mebrix::screens
