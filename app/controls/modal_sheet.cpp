/*
 * Runs modal sheets without a nested event loop. open() puts the sheet on a shared stack, shows it
 * and watches the application's focus and shortcut events; only the newest sheet of a window
 * reacts to them. Mouse, wheel and key events that reach the sheet end there. finish() undoes
 * this, restores the focus and emits the outcome, which runSheet passes to the awaiting coroutine.
 */
#include "controls/modal_sheet.h"

#include "controls/sheet_card.h"
#include "theme/current_theme.h"

#include <QAction>
#include <QApplication>
#include <QCoroSignal>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

namespace mebrix::controls {

namespace {

constexpr int kWindowMargin = 16;

// Open sheets of all windows, oldest first. The guarded pointers turn null if a sheet is
// destroyed.
QList<QPointer<ModalSheet>>& openSheets()
{
    static QList<QPointer<ModalSheet>> sheets;
    return sheets;
}

// A widget with a focus proxy is skipped, since it would pass the focus on to another widget.
bool acceptsTabFocus(const QWidget* widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(widget->window())
        && widget->isEnabled() && widget->focusProxy() == nullptr;
}

} // namespace

ModalSheet::ModalSheet(QWidget* anchor, int cardWidth)
    : QWidget(anchor ? anchor->window() : nullptr)
    , m_card(new SheetCard(this))
    , m_cardWidth(cardWidth)
{
    if (!parentWidget()) {
        // No window to sit in: a window of its own, modal for the application.
        setWindowFlag(Qt::Dialog);
        setWindowModality(Qt::ApplicationModal);
    }
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

// Also covers a sheet destroyed without finish(), which would otherwise leave its entry on the
// stack.
ModalSheet::~ModalSheet()
{
    openSheets().removeAll(QPointer<ModalSheet>(this));
    openSheets().removeAll(nullptr);
    if (qApp)
        qApp->removeEventFilter(this);
}

void ModalSheet::setTitle(const QString& title)
{
    m_card->setAccessibleName(title);
    setWindowTitle(title);
}

// Searches from the newest entry back, so a newer sheet in another window does not hide this
// window's own.
ModalSheet* ModalSheet::topSheet(const QWidget* window)
{
    for (auto it = openSheets().crbegin(); it != openSheets().crend(); ++it) {
        if (*it && (*it)->window() == window)
            return *it;
    }
    return nullptr;
}

bool ModalSheet::isOnTop() const
{
    return topSheet(window()) == this;
}

void ModalSheet::open()
{
    if (m_finished || isVisible())
        return;
    // Must be read before the sheet takes the focus, so finish() can give it back.
    m_focusBefore = QApplication::focusWidget();
    if (QWidget* host = parentWidget()) {
        host->installEventFilter(this);
        setGeometry(host->rect());
    } else {
        // Without a host the window is sized around the card: a hint of 300 x 200 with card width
        // 440 gives 472 x 232.
        const QSize card = m_card->sizeHint().expandedTo({ m_cardWidth, 0 });
        resize(card + QSize(2 * kWindowMargin, 2 * kWindowMargin));
    }
    m_card->installEventFilter(this);
    openSheets().append(this);
    // Filtering on the application catches shortcut events before their receivers, wherever those
    // live.
    qApp->installEventFilter(this);
    connect(
        qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { keepFocusInside(now); });
    place();
    show();
    raise();
    // Searched after show(), because children of a hidden sheet do not count as visible to the
    // window.
    if (!m_initialFocus) {
        for (QWidget* child : m_card->findChildren<QWidget*>()) {
            if (acceptsTabFocus(child)) {
                m_initialFocus = child;
                break;
            }
        }
    }
    if (m_initialFocus)
        m_initialFocus->setFocus(Qt::OtherFocusReason);
    else
        m_card->setFocus(Qt::OtherFocusReason);
}

void ModalSheet::finish(SheetOutcome outcome)
{
    if (m_finished)
        return;
    // Set before hide(): the focus change that hiding causes must not be pulled back into the
    // sheet. Leaving the stack makes the sheet below, if any, the top one.
    m_finished = true;
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    qApp->removeEventFilter(this);
    openSheets().removeAll(QPointer<ModalSheet>(this));
    hide();
    if (m_focusBefore && m_focusBefore->isVisible())
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    Q_EMIT finished(outcome);
    // Deferred because the call can come from a button inside this sheet.
    deleteLater();
}

// Centres the card and keeps it within the margins. In a 400 x 300 window the usable area is 368 x
// 268, so a 440 wide card shrinks to 368. Wrapped text grows taller as the width shrinks, hence
// the height is asked for after the width is known; the area's height wins over the card's
// minimum.
void ModalSheet::place()
{
    const QRect area = rect().adjusted(kWindowMargin, kWindowMargin, -kWindowMargin, -kWindowMargin);
    const int width = std::max(0, std::min(m_cardWidth, area.width()));
    int height = m_card->hasHeightForWidth() ? m_card->heightForWidth(width) : m_card->sizeHint().height();
    height = std::min(std::max(height, m_card->minimumSizeHint().height()), area.height());
    QRect box(0, 0, width, height);
    box.moveCenter(rect().center());
    m_card->setGeometry(box);
    update();
}

void ModalSheet::paintEvent(QPaintEvent*)
{
    const auto& tokens = theme::tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Dims the window in either theme: a dark veil over light, a deeper one over dark.
    const QColor scrim = tokens.dark ? theme::withOpacity(tokens.colors.background, 0.72)
                                     : theme::withOpacity(tokens.colors.text, 0.32);
    painter.fillRect(rect(), scrim);

    // A soft shadow under the card: a few widening rings, fainter outwards.
    const theme::Shadow shadow = tokens.elevation1();
    const QRectF card = QRectF(m_card->geometry()).translated(shadow.offset);
    const int rings = 4;
    // The widest ring is painted first and the layers add up towards the card. A blur radius of 12
    // gives spreads of 12, 9, 6 and 3.
    for (int ring = rings; ring >= 1; --ring) {
        const qreal spread = shadow.blurRadius * ring / rings;
        QPainterPath path;
        path.addRoundedRect(card.adjusted(-spread, -spread, spread, spread), SheetCard::radius + spread,
            SheetCard::radius + spread);
        painter.fillPath(path, theme::withOpacity(shadow.color, 0.5));
    }
}

void ModalSheet::mousePressEvent(QMouseEvent* event)
{
    m_pressOutside = !m_card->geometry().contains(event->position().toPoint());
    event->accept();
}

void ModalSheet::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const bool outside = !m_card->geometry().contains(event->position().toPoint());
    // Both press and release must lie outside, so dragging out of the card does not dismiss the
    // sheet.
    if (std::exchange(m_pressOutside, false) && outside && m_dismissible && isOnTop())
        finish(SheetOutcome::dismissed);
}

void ModalSheet::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

void ModalSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // When the sheet may not be dismissed, Escape is still swallowed.
        if (m_dismissible && isOnTop())
            finish(SheetOutcome::dismissed);
        event->accept();
        return;
    }
    // Keys the content did not take never reach the window beneath.
    event->accept();
}

// Walks the window's focus chain and skips whatever lies outside the card, so Tab on the last
// button wraps round to the first field. It returns true even if no other widget is found, which
// stops Qt from looking further up.
bool ModalSheet::focusNextPrevChild(bool next)
{
    QWidget* start = QApplication::focusWidget();
    if (!start || !isAncestorOf(start))
        start = m_card;
    QWidget* candidate = start;
    do {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (candidate != start && m_card->isAncestorOf(candidate) && acceptsTabFocus(candidate)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (candidate && candidate != start);
    return true;
}

void ModalSheet::keepFocusInside(QWidget* now)
{
    if (m_finished || !isVisible() || !isOnTop())
        return;
    if (now && isAncestorOf(now)) {
        m_lastFocusInside = now;
        return;
    }
    // No focus at all, or focus in another window such as a popup, is left alone.
    if (!now || now->window() != window())
        return;
    // Something beneath took the focus (a late screen update): hand it back to the sheet.
    QWidget* back = m_lastFocusInside ? m_lastFocusInside.data() : m_initialFocus.data();
    if (back && back->isVisible())
        back->setFocus(Qt::OtherFocusReason);
    else
        m_card->setFocus(Qt::OtherFocusReason);
}

// Finds the widgets a shortcut belongs to and blocks it if one lies in this window but outside the
// sheet. An action can sit on several widgets; a single one beneath is enough. Shortcuts of other
// windows pass.
bool ModalSheet::blocksShortcut(QObject* receiver) const
{
    QList<QObject*> owners;
    if (auto* shortcut = qobject_cast<QShortcut*>(receiver))
        owners.append(shortcut->parent());
    else if (auto* action = qobject_cast<QAction*>(receiver))
        owners = action->associatedObjects();
    else
        owners.append(receiver);
    for (QObject* owner : owners) {
        auto* widget = qobject_cast<QWidget*>(owner);
        if (widget && widget->window() == window() && !isAncestorOf(widget) && widget != this)
            return true;
    }
    return false;
}

bool ModalSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place();
    } else if (watched == m_card && event->type() == QEvent::LayoutRequest) {
        place();
    } else if (event->type() == QEvent::Shortcut && !m_finished && isVisible() && isOnTop()
        && blocksShortcut(watched)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

// Lives in the awaiting coroutine, so the answer arrives even when the sheet is already gone.
class SheetWaiter final : public QObject {
    Q_OBJECT
public:
    // Lets only the first outcome through: a finished sheet is destroyed later and would otherwise
    // report a dismissal as well.
    void settle(SheetOutcome outcome)
    {
        if (std::exchange(m_settled, true))
            return;
        Q_EMIT settled(outcome);
    }
Q_SIGNALS:
    void settled(mebrix::controls::SheetOutcome outcome);

private:
    bool m_settled = false;
};

} // namespace

QCoro::Task<SheetOutcome> runSheet(ModalSheet* sheet)
{
    SheetWaiter waiter;
    QObject::connect(sheet, &ModalSheet::finished, &waiter, &SheetWaiter::settle);
    // With the waiter as context, the connection ends with the coroutine's frame, so the captured
    // reference cannot outlive it.
    QObject::connect(
        sheet, &QObject::destroyed, &waiter, [&waiter] { waiter.settle(SheetOutcome::dismissed); });
    // Opened only after both connections exist, so no outcome is missed.
    sheet->open();
    co_return co_await qCoro(&waiter, &SheetWaiter::settled);
}

} // namespace mebrix::controls

#include "modal_sheet.moc"
