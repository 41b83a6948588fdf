#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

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

    QLabel* badge() const { return m_badge; }
    QLabel* trustNote() const { return m_trustNote; }
    QLineEdit* usernameField() const { return m_username; }
    QLineEdit* passwordField() const { return m_password; }
    QPushButton* signInButton() const { return m_signIn; }

Q_SIGNALS:
    void signInRequested();

private:
    void refreshBadge();

    bool m_justPinned = false;
    QLabel* m_badge;
    QLabel* m_trustNote;
    QLabel* m_usernameLabel;
    QLineEdit* m_username;
    QLabel* m_passwordLabel;
    QLineEdit* m_password;
    QPushButton* m_signIn;
};

} // namespace mebrix::screens
