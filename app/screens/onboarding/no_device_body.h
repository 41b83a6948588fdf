#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace mebrix::screens {

// Step "choose" when the search found nothing: what to check, that the device name is enough,
// and the two ways on (search again, connect manually). Always enabled.
class NoDeviceBody final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoDeviceBody)
public:
    explicit NoDeviceBody(QWidget* parent = nullptr);

    void retranslate();
    QPushButton* searchAgainButton() const { return m_searchAgain; }
    QPushButton* manualButton() const { return m_manual; }

    // The example of a device name with its port ("mebrix-box:443").
    static QString deviceNameExample();

Q_SIGNALS:
    void searchAgainRequested();
    void manualRequested();

private:
    QLabel* m_title;
    QLabel* m_check;
    QLabel* m_nameHint;
    QPushButton* m_searchAgain;
    QPushButton* m_manual;
};

} // namespace mebrix::screens
