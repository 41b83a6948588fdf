#pragma once

#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace mebrix::screens {

// Step "manual": the connection details the IT team handed out (address with port, the device's
// fingerprint, optionally the certificate's name), "Connect", and the way back to the search.
// The fields keep their contents across steps: they belong to the screen's visit.
class ManualBody final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ManualBody)
public:
    explicit ManualBody(QWidget* parent = nullptr);

    QString address() const;
    QString fingerprint() const;
    QString certificateName() const;

    // The field message under the last field; none hides it.
    void setInputError(const std::optional<QString>& message);
    void setBusy(bool busy);
    void retranslate();
    // Puts the cursor into the first field that still needs something.
    void focusFirstField();

    QLineEdit* addressField() const { return m_address; }
    QLineEdit* fingerprintField() const { return m_fingerprint; }
    QLineEdit* certificateNameField() const { return m_certificateName; }
    QLabel* inputErrorLabel() const { return m_inputError; }
    QPushButton* connectButton() const { return m_connect; }
    QPushButton* backButton() const { return m_back; }

    // The example of an IPv4 address with its port the address hint shows.
    static QString addressExample();

Q_SIGNALS:
    void submitRequested();
    void backRequested();

private:
    QLabel* m_intro;
    QLabel* m_introNote;
    QLabel* m_heading;
    QLabel* m_addressLabel;
    QLineEdit* m_address;
    QLabel* m_fingerprintLabel;
    QLineEdit* m_fingerprint;
    QLabel* m_certificateNameLabel;
    QLineEdit* m_certificateName;
    QLabel* m_inputError;
    QPushButton* m_connect;
    QPushButton* m_back;
};

} // namespace mebrix::screens
