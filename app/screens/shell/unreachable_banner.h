#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace mebrix::screens {

class ReachabilityWatch;

// Nothing while the device answers; otherwise a full-width strip with a small spinner and the
// line that it is retried automatically.
class UnreachableBanner final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UnreachableBanner)
public:
    explicit UnreachableBanner(QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }
    bool isSpinning() const { return m_spin.isActive(); }

    static constexpr int spinnerPixels = 16;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void reachabilityChanged(bool reachable);
    void retranslate();
    void refreshSpin();

    QLabel* m_label;
    QWidget* m_spinner;
    ReachabilityWatch* m_watch;
    QTimer m_spin;
    QElapsedTimer m_clock;
};

} // namespace mebrix::screens
