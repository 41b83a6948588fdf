#pragma once

#include "controls/app_button.h"
#include "controls/app_text_field.h"

#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;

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

    QLineEdit* addressField() const { return m_address->lineEdit(); }
    QLineEdit* fingerprintField() const { return m_fingerprint->lineEdit(); }
    QLineEdit* certificateNameField() const { return m_certificateName->lineEdit(); }
    QLabel* inputErrorLabel() const { return m_certificateName->errorWidget(); }
    controls::AppButton* connectButton() const { return m_connect; }
    controls::AppButton* backButton() const { return m_back; }

    // The example of an IPv4 address with its port the address hint shows.
    static QString addressExample();

Q_SIGNALS:
    void submitRequested();
    void backRequested();

private:
    QLabel* m_intro;
    QLabel* m_introNote;
    QLabel* m_heading;
    controls::AppTextField* m_address;
    controls::AppTextField* m_fingerprint;
    controls::AppTextField* m_certificateName;
    controls::AppButton* m_connect;
    controls::AppButton* m_back;
};

} // namespace mebrix::screens
