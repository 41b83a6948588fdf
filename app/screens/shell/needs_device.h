#pragma once

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;

namespace mebrix::screens {

class ReachabilityWatch;

// Wraps a control that needs the device. While the device does not answer, the control is shown
// at 45 % opacity, takes no input (mouse or keyboard), and a shield over it explains why in its
// tooltip; when the device answers again the control is back as it was.
class NeedsDevice final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NeedsDevice)
public:
    explicit NeedsDevice(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    // Whether the control is held back now.
    bool isDimmed() const { return m_dimmed; }
    // The opacity the control is shown at (1 while the device answers).
    qreal shownOpacity() const;

    static constexpr qreal dimmedOpacity = 0.45;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void reachabilityChanged(bool reachable);
    void retranslate();

    QPointer<QWidget> m_content;
    QWidget* m_holder;
    QWidget* m_shield;
    QGraphicsOpacityEffect* m_effect = nullptr;
    ReachabilityWatch* m_watch;
    bool m_dimmed = false;
};

// Shows its content only while the device answers (around error cards, whose message would only
// repeat the banner).
class HideWhileUnreachable final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HideWhileUnreachable)
public:
    explicit HideWhileUnreachable(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }

private:
    QPointer<QWidget> m_content;
    ReachabilityWatch* m_watch;
};

} // namespace mebrix::screens
