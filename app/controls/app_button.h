#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>
#include <functional>

namespace mebrix::controls {

enum class AppButtonVariant { primary, secondary, text, danger };

// The app's button. Enabled exactly when it has an action and is not busy (do not call
// setEnabled yourself). Busy shows a small spinner in place of the icon. The button fades to
// 0.45 when disabled, 0.86 while pressed and 0.94 while hovered. Enter, Return and Space press
// it. An icon-only button shows its label as tooltip and speaks it as its name.
class AppButton final : public QPushButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppButton)
public:
    using Action = std::function<void()>;

    explicit AppButton(const QString& label, AppButtonVariant variant = AppButtonVariant::primary,
        QWidget* parent = nullptr);
    AppButton(const QString& label, Action action, AppButtonVariant variant = AppButtonVariant::primary,
        QWidget* parent = nullptr);

    QString label() const { return text(); }
    void setLabel(const QString& label);
    // None disables the button.
    void setAction(Action action);
    bool hasAction() const { return bool(m_action); }
    AppButtonVariant variant() const { return m_variant; }
    void setVariant(AppButtonVariant variant);
    // Monochrome icons are drawn in the label's colour unless tinting is switched off.
    void setLeadingIcon(const QIcon& icon, bool tinted = true);
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);
    // The label stays on one line and ends in "…" when the button gets narrower than it.
    void setShrinkLabel(bool shrink);
    void setIconOnly(bool iconOnly);
    bool isIconOnly() const { return m_iconOnly; }

    // The opacity the button shows now and the one it is heading for.
    qreal visualOpacity() const { return m_opacity; }
    qreal targetOpacity() const;
    // Whether the spinner is turning (busy, shown and motion allowed).
    bool isSpinning() const { return m_spinTimer.isActive(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int opacityAnimationMs = 120;
    static constexpr int iconPixels = 18;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshState();
    void refreshOpacity();
    void refreshSpinner();
    QColor contentColor() const;
    QIcon shownIcon() const;
    bool hasIconSlot() const { return m_busy || !m_icon.isNull(); }
    void run();

    Action m_action;
    AppButtonVariant m_variant;
    QIcon m_icon;
    bool m_tinted = true;
    bool m_busy = false;
    bool m_shrink = false;
    bool m_iconOnly = false;
    bool m_focusParked = false;
    qreal m_opacity = 1.0;
    QVariantAnimation m_fade;
    QTimer m_spinTimer;
    QElapsedTimer m_spinClock;
};

} // namespace mebrix::controls
