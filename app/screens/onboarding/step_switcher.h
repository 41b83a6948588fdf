#pragma once

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QVBoxLayout;
class QVariantAnimation;

namespace mebrix::screens {

// Shows one step body at a time. A change fades the shown body out (200 ms), swaps in the new one
// and fades it in (200 ms); a change during a fade continues with the newest body once the
// running fade-out ends. Without motion (reduced motion, hidden) the swap is immediate.
class StepSwitcher final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StepSwitcher)
public:
    explicit StepSwitcher(QWidget* parent = nullptr);

    // Adds a body that can be shown later (kept hidden until then).
    void addPage(QWidget* page);
    void showPage(QWidget* page);
    // The body shown (or being faded in); during a fade-out the one that is leaving.
    QWidget* currentPage() const;
    // Where the switch ends.
    QWidget* targetPage() const { return m_target; }
    bool isSwitching() const;

    static constexpr int fadeMs = 200;

Q_SIGNALS:
    // A body has been swapped in and can take the focus.
    void pageShown(QWidget* page);

private:
    void fadeOutDone();
    void finishFadeIn();

    void setCurrent(QWidget* page);

    QVBoxLayout* m_stack;
    QPointer<QWidget> m_current;
    QVariantAnimation* m_fade;
    QPointer<QWidget> m_target;
    QPointer<QGraphicsOpacityEffect> m_effect;
    bool m_fadingOut = false;
};

} // namespace mebrix::screens
