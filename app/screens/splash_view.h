#pragma once

#include <QWidget>

class QLabel;

namespace mebrix::widgets {
class MebrixFace;
class MebrixWave;
} // namespace mebrix::widgets

namespace mebrix::screens {

// The start splash: the lively face, the word mark and "Looking for your device", centred.
class SplashView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplashView)
public:
    explicit SplashView(QWidget* parent = nullptr);

    QString statusText() const;
    widgets::MebrixFace* face() const { return m_face; }
    widgets::MebrixWave* wave() const { return m_wave; }

private:
    void retranslate();

    widgets::MebrixFace* m_face;
    widgets::MebrixWave* m_wave;
    QLabel* m_status;
};

} // namespace mebrix::screens
