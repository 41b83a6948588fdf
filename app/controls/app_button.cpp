/*
 * Implements a push button whose enabled state follows from its action and its busy flag, and
 * which paints its own icon, label fit and opacity on top of the style's drawing. Setters change a
 * member and then call refreshState, refreshSpinner or updateGeometry as needed. A change of the
 * enabled state comes back through changeEvent, which starts the fade, while press, release and
 * hover start it directly. Clicks end in run. sizeHint and paintEvent must agree on the icon slot
 * and the gap, or the label would not fit the width reserved for it.
 */
#include "controls/app_button.h"

#include "controls/busy_spinner.h"
#include "controls/motion.h"
#include "theme/current_theme.h"
#include "theme/system_appearance.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace mebrix::controls {

namespace {

// Between a leading icon and the label.
constexpr int kIconGap = 6;

QString variantName(AppButtonVariant variant)
{
    switch (variant) {
    case AppButtonVariant::primary:
        return QStringLiteral("primary");
    case AppButtonVariant::secondary:
        return QStringLiteral("secondary");
    case AppButtonVariant::text:
        return QStringLiteral("text");
    case AppButtonVariant::danger:
        return QStringLiteral("danger");
    }
    return {};
}

// SourceIn keeps the alpha of the pixmap and replaces its colour, so only the icon's shape
// survives. Painting on the copy detaches it and leaves the source as it was.
QPixmap tinted(const QPixmap& source, const QColor& color)
{
    QPixmap out = source;
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), color);
    return out;
}

} // namespace

// Delegates with an empty action, so the button starts disabled until setAction gives it one.
AppButton::AppButton(const QString& label, AppButtonVariant variant, QWidget* parent)
    : AppButton(label, Action {}, variant, parent)
{
}

AppButton::AppButton(const QString& label, Action action, AppButtonVariant variant, QWidget* parent)
    : QPushButton(label, parent)
    , m_action(std::move(action))
    , m_variant(variant)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    // Push buttons inside a QDialog are auto-default otherwise, and Enter pressed in another field
    // could then trigger this one.
    setAutoDefault(false);
    setIconSize(QSize(iconPixels, iconPixels));
    // The property is in place before the button is first polished, so the style sheet can select
    // on it without the re-polish that setVariant needs.
    setProperty("variant", variantName(variant));
    m_fade.setStartValue(1.0);
    m_fade.setEndValue(1.0);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toReal();
        update();
    });
    // Interpolation ends a hair off; the resting states are exact.
    connect(&m_fade, &QVariantAnimation::finished, this, [this] {
        m_opacity = m_fade.endValue().toReal();
        update();
    });
    connect(this, &QAbstractButton::pressed, this, &AppButton::refreshOpacity);
    connect(this, &QAbstractButton::released, this, &AppButton::refreshOpacity);
    connect(this, &QAbstractButton::clicked, this, &AppButton::run);
    // Roughly 60 repaints a second. The tick only asks for a repaint; the angle comes from
    // m_spinClock, so a late tick does not slow the spinner down.
    m_spinTimer.setInterval(16);
    connect(&m_spinTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&theme::SystemAppearance::instance(), &theme::SystemAppearance::reducedMotionChanged, this,
        &AppButton::refreshSpinner);
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
    refreshState();
    if (isEnabled())
        setCursor(Qt::PointingHandCursor);
    // A button created with an action stays enabled and gets no EnabledChange event, so the cursor
    // above and the opacity here are set directly.
    m_opacity = targetOpacity();
}

void AppButton::setLabel(const QString& label)
{
    setText(label);
    if (m_iconOnly) {
        setToolTip(label);
        setAccessibleName(label);
    }
    updateGeometry();
}

void AppButton::setAction(Action action)
{
    m_action = std::move(action);
    refreshState();
}

void AppButton::setVariant(AppButtonVariant variant)
{
    if (variant == m_variant)
        return;
    m_variant = variant;
    setProperty("variant", variantName(variant));
    // The style sheet picks the variant up only after a re-polish.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void AppButton::setLeadingIcon(const QIcon& icon, bool tinted)
{
    m_icon = icon;
    m_tinted = tinted;
    updateGeometry();
    update();
}

void AppButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    refreshState();
    refreshSpinner();
    // Going busy can add an icon slot to a button that had no icon, which changes its size hint.
    updateGeometry();
    update();
}

void AppButton::setShrinkLabel(bool shrink)
{
    m_shrink = shrink;
    updateGeometry();
    update();
}

void AppButton::setIconOnly(bool iconOnly)
{
    m_iconOnly = iconOnly;
    // Square: the padding around the glyph is the same on every side.
    setStyleSheet(iconOnly
            ? QStringLiteral("QPushButton { padding: 9px; } QPushButton:focus { padding: 8px; }")
            : QString());
    // The label stays in text(), as sizing and painting clear only the style option's copy. That
    // is why it can be reused here and comes back when the mode is switched off.
    setToolTip(iconOnly ? text() : QString());
    setAccessibleName(iconOnly ? text() : QString());
    updateGeometry();
    update();
}

// The order is the rank: disabled beats pressed, and pressed beats hovered.
qreal AppButton::targetOpacity() const
{
    if (!isEnabled())
        return 0.45;
    if (isDown())
        return 0.86;
    if (testAttribute(Qt::WA_UnderMouse))
        return 0.94;
    return 1.0;
}

void AppButton::refreshState()
{
    const bool enabled = m_action && !m_busy;
    if (enabled != isEnabled()) {
        // A button that is switched off while it has the focus would hand the focus to its
        // neighbour, and the next Enter would press that one: park it and take it back later.
        if (!enabled && hasFocus()) {
            m_focusParked = true;
            clearFocus();
        }
        setEnabled(enabled);
        // The flag is read and cleared only when the button is enabled again, so it survives while
        // the button is off.
        if (enabled && std::exchange(m_focusParked, false)) {
            // Takes the focus back only if nobody else has it, or just the window itself; a field
            // the user moved to in the meantime keeps it.
            QWidget* now = QApplication::focusWidget();
            if (!now || now == window())
                setFocus(Qt::OtherFocusReason);
        }
    }
}

void AppButton::refreshOpacity()
{
    const qreal target = targetOpacity();
    // Nothing to watch while hidden: a dialog's buttons open in their resting state.
    if (!isVisible()) {
        // Stopping first keeps a running fade from overwriting the value set next.
        m_fade.stop();
        m_opacity = target;
        return;
    }
    // The fade starts from the opacity shown now, so reversing halfway, say at 0.9, does not jump.
    // If startAnimation returns false, the target is applied at once.
    if (!startAnimation(m_fade, m_opacity, target, opacityAnimationMs, QEasingCurve::OutCubic)) {
        m_opacity = target;
        update();
    }
}

void AppButton::refreshSpinner()
{
    const bool spin = m_busy && isVisible() && !theme::reducedMotion();
    // The clock restarts only when the timer was idle, so a repeated call while spinning does not
    // throw the angle back to zero.
    if (spin && !m_spinTimer.isActive()) {
        m_spinClock.start();
        m_spinTimer.start();
    } else if (!spin) {
        m_spinTimer.stop();
    }
    update();
}

void AppButton::run()
{
    if (!m_action || m_busy)
        return;
    // The action may delete this button (a screen rebuilding itself): run a copy.
    const Action action = m_action;
    // The button may be gone when this returns, so nothing after it may touch a member.
    action();
}

QColor AppButton::contentColor() const
{
    const auto& colors = theme::colors();
    switch (m_variant) {
    case AppButtonVariant::primary:
        return colors.onAccent;
    case AppButtonVariant::danger:
        return colors.onError;
    case AppButtonVariant::text:
        return colors.accent;
    case AppButtonVariant::secondary:
        break;
    }
    return colors.text;
}

QIcon AppButton::shownIcon() const
{
    const qreal dpr = devicePixelRatioF();
    if (m_busy) {
        // The elapsed time times the speed, wrapped at 360, gives the angle. When the timer is not
        // running, as with reduced motion, the spinner stands still at 0.
        const qreal angle
            = m_spinTimer.isActive() ? std::fmod(m_spinClock.elapsed() * kSpinnerDegreesPerMs, 360.0) : 0;
        return QIcon(busySpinnerFrame(iconPixels, dpr, contentColor(), angle));
    }
    if (m_icon.isNull() || !m_tinted)
        return m_icon;
    const QPixmap source = m_icon.pixmap(QSize(iconPixels, iconPixels), dpr);
    return QIcon(tinted(source, contentColor()));
}

QSize AppButton::sizeHint() const
{
    ensurePolished();
    QStyleOptionButton option;
    initStyleOption(&option);
    // Measuring needs only an icon of the right size, so the pixmap is never painted.
    option.icon = hasIconSlot() ? QIcon(QPixmap(iconSize())) : QIcon();
    if (m_iconOnly)
        option.text.clear();
    const QFontMetrics metrics = fontMetrics();
    // With a label 60 wide, a font height of 16 and the 18-pixel icon, the content becomes 60 + 18
    // + 6 = 84 wide and 18 high; without an icon slot it is 60 by 16.
    QSize content(0, std::max(metrics.height(), hasIconSlot() ? iconSize().height() : 0));
    if (!option.text.isEmpty())
        content.rwidth() += metrics.horizontalAdvance(option.text);
    if (hasIconSlot())
        content.rwidth() += iconSize().width() + (option.text.isEmpty() ? 0 : kIconGap);
    QSize size = style()->sizeFromContents(QStyle::CT_PushButton, &option, content, this);
    // Widens the button to at least its height, so a lone glyph does not end up in an upright
    // rectangle.
    if (m_iconOnly)
        size.setWidth(std::max(size.width(), size.height()));
    return size;
}

QSize AppButton::minimumSizeHint() const
{
    QSize size = sizeHint();
    if (m_shrink && !m_iconOnly) {
        const int full = fontMetrics().horizontalAdvance(text());
        const int least = fontMetrics().horizontalAdvance(QStringLiteral("M…"));
        // Swaps the full label width for that of "M…": a hint of 120 with a label of 80 and a
        // least width of 20 gives 60. A label that is already narrower takes nothing off.
        size.rwidth() -= std::max(0, full - least);
    }
    return size;
}

void AppButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setOpacity(m_opacity);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Disabled buttons keep their colours and fade instead.
    option.state |= QStyle::State_Enabled;
    option.palette.setCurrentColorGroup(QPalette::Active);
    option.icon = shownIcon();
    option.iconSize = iconSize();
    if (!m_iconOnly && !option.icon.isNull() && !option.text.isEmpty()) {
        // The style sets icon and label flush; the gap that sizeHint reserves goes into the icon.
        const qreal dpr = devicePixelRatioF();
        // The pixmap is allocated in device pixels: 24 by 18 becomes 48 by 36 at a ratio of 2.
        // Setting the ratio afterwards lets the painter work in logical units again.
        QPixmap padded(QSize(option.iconSize.width() + kIconGap, option.iconSize.height()) * dpr);
        padded.setDevicePixelRatio(dpr);
        padded.fill(Qt::transparent);
        QPainter iconPainter(&padded);
        iconPainter.drawPixmap(0, 0, option.icon.pixmap(option.iconSize, dpr));
        // Painting must be finished before the pixmap is handed to the icon.
        iconPainter.end();
        option.icon = QIcon(padded);
        option.iconSize.rwidth() += kIconGap;
    }
    if (m_iconOnly) {
        option.text.clear();
    } else if (m_shrink) {
        const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        // The icon width already includes the gap when one was added, so contents of 100 leave 100
        // - 24 = 76 for the label.
        const int room = contents.width() - (option.icon.isNull() ? 0 : option.iconSize.width());
        option.text = fontMetrics().elidedText(option.text, Qt::ElideRight, std::max(0, room));
    }
    painter.drawControl(QStyle::CE_PushButton, option);
}

void AppButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    // Qt also sends this when a parent is enabled or disabled, so the cursor and the fade follow
    // that too.
    if (event->type() == QEvent::EnabledChange) {
        if (isEnabled())
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
        refreshOpacity();
    }
}

void AppButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    refreshOpacity();
}

void AppButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    refreshOpacity();
}

void AppButton::showEvent(QShowEvent* event)
{
    QPushButton::showEvent(event);
    // isVisible is part of the spinner's condition, so showing and hiding must evaluate it again;
    // a hidden busy button then runs no timer.
    refreshSpinner();
}

void AppButton::hideEvent(QHideEvent* event)
{
    QPushButton::hideEvent(event);
    refreshSpinner();
}

void AppButton::keyPressEvent(QKeyEvent* event)
{
    // animateClick shows the pressed state and then clicks, so the key ends in run like a mouse
    // click. Auto-repeat is left out so that holding the key down does not press the button again
    // and again.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()
        && event->modifiers() == Qt::NoModifier) {
        if (isEnabled())
            animateClick();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace mebrix::controls
