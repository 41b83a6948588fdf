#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QGraphicsOpacityEffect;
class QVBoxLayout;

namespace mebrix::controls {

// Shows one child at a time. A child with a new identity takes over in sequence: the shown one
// fades out (200 ms), the new one is swapped in and fades in (200 ms, ease-out cubic). Children
// arriving during a switch wait; only the newest is kept, and it follows when the switch ends. A
// child with the shown identity replaces the shown one at once. The switcher owns its children.
class SequentialSwitcher final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SequentialSwitcher)
public:
    explicit SequentialSwitcher(QWidget* parent = nullptr);

    void setChild(QWidget* child, const QString& identity);

    QWidget* currentChild() const { return m_current; }
    QString currentIdentity() const { return m_currentIdentity; }
    bool isSwitching() const { return m_phase != Phase::idle; }
    // The child waiting for the running switch to end, if any.
    QWidget* queuedChild() const { return m_queued; }

    static constexpr int fadeMs = 200;

Q_SIGNALS:
    // The child with this identity is now shown in full.
    void switched(const QString& identity);

private:
    enum class Phase { idle, fadingOut, fadingIn };

    void install(QWidget* child, const QString& identity);
    void beginSwitch(QWidget* child, const QString& identity);
    void onFadeFinished();
    void setOpacity(qreal opacity);

    QVBoxLayout* m_layout;
    QPointer<QWidget> m_current;
    QString m_currentIdentity;
    QPointer<QWidget> m_incoming;
    QString m_incomingIdentity;
    QPointer<QWidget> m_queued;
    QString m_queuedIdentity;
    Phase m_phase = Phase::idle;
    QVariantAnimation m_fade;
    QPointer<QGraphicsOpacityEffect> m_effect;
};

} // namespace mebrix::controls
