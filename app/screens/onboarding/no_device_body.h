#pragma once

#include "controls/app_button.h"

#include <QWidget>

class QLabel;

namespace mebrix::screens {

// Step "choose" when the search found nothing: what to check, that the device name is enough,
// and the two ways on (search again, connect manually). Always enabled.
class NoDeviceBody final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoDeviceBody)
public:
    explicit NoDeviceBody(QWidget* parent = nullptr);

    void retranslate();
    controls::AppButton* searchAgainButton() const { return m_searchAgain; }
    controls::AppButton* manualButton() const { return m_manual; }

    // The example of a device name with its port ("mebrix-box:443").
    static QString deviceNameExample();

Q_SIGNALS:
    void searchAgainRequested();
    void manualRequested();

private:
    QLabel* m_title;
    QLabel* m_check;
    QLabel* m_nameHint;
    controls::AppButton* m_searchAgain;
    controls::AppButton* m_manual;
};

} // namespace mebrix::screens
