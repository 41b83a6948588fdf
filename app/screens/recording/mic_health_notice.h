#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace mebrix::recording {
class RobustMicCapture;
}

namespace mebrix::controls {
class AppButton;
}

namespace mebrix::screens {

// The microphone-health line of the live bar: nothing while the microphone is fine; a lost
// microphone in the alert colour; a switch to the default device in the warning colour, with a
// close button that acknowledges it.
class MicHealthNotice final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MicHealthNotice)
public:
    explicit MicHealthNotice(recording::RobustMicCapture* capture, QWidget* parent = nullptr);

    void setCapture(recording::RobustMicCapture* capture);
    QLabel* headline() const { return m_headline; }
    QLabel* text() const { return m_text; }
    controls::AppButton* closeButton() const { return m_close; }

private:
    void rebuild();

    QPointer<recording::RobustMicCapture> m_capture;
    QMetaObject::Connection m_watch;
    QLabel* m_icon;
    QLabel* m_headline;
    QLabel* m_text;
    controls::AppButton* m_close;
};

} // namespace mebrix::screens
