#pragma once

#include <QWidget>

class QLabel;

namespace mebrix::screens {

// Step "verifying": a small still face while the device's certificate is checked.
class VerifyingBody final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VerifyingBody)
public:
    explicit VerifyingBody(QWidget* parent = nullptr);

    void retranslate();

private:
    QLabel* m_text;
};

} // namespace mebrix::screens
