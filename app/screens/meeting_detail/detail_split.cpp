/*
 * Lays out two panes next to each other or stacked, with a handle that changes their proportion.
 * The handle knows nothing of the share: it only reports pixel movements, steps and jumps, and
 * DetailSplit turns these into a new share, clamps it and places the panes again. When a drag or
 * key action ends, the handle emits released() and the split passes the share to the store
 * callback, so nothing is stored while the drag is still going on.
 */
#include "screens/meeting_detail/detail_split.h"

#include "l10n/active_language.h"
#include "l10n/l.h"
#include "theme/current_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace mebrix::screens {

using l10n::L;
using namespace Qt::StringLiterals;

SplitHandle::SplitHandle(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"splitHandle"_s);
    setCursor(Qt::SplitHCursor);
    // Takes focus by Tab and by click, which the arrow keys need.
    setFocusPolicy(Qt::StrongFocus);
    connect(
        &l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, &SplitHandle::retranslate);
    retranslate();
}

void SplitHandle::retranslate()
{
    setAccessibleName(L::pick(
        u"Trenner zwischen Zusammenfassung und Transkript"_s, u"Divider between summary and transcript"_s));
    setAccessibleDescription(L::pick(u"Pfeiltasten links und rechts verschieben den Trenner."_s,
        u"The left and right arrow keys move the divider."_s));
    setToolTip(accessibleName());
}

void SplitHandle::paintEvent(QPaintEvent*)
{
    const auto& colors = theme::colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Dragging, hovering and keyboard focus look the same: a thicker accent line with a grip, 28
    // pixels tall, in the middle.
    const bool active = m_dragging || m_hover || hasFocus();
    const qreal x = width() / 2.0;
    painter.setPen(QPen(active ? colors.accent : colors.border, active ? 2 : 1));
    painter.drawLine(QPointF(x, 4), QPointF(x, height() - 4));
    if (active) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.accent);
        const qreal mid = height() / 2.0;
        painter.drawRoundedRect(QRectF(x - 2.5, mid - 14, 5, 28), 2.5, 2.5);
    }
}

void SplitHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    // Global coordinates are needed because the handle moves along with the drag; a position
    // relative to the handle would shift with each new layout.
    m_lastX = int(event->globalPosition().x());
    update();
}

void SplitHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const int x = int(event->globalPosition().x());
    // Reports the distance since the last event, not since the press: from 400 to 412 it emits 12,
    // and std::exchange stores 412 for the next event.
    if (x != m_lastX)
        Q_EMIT moved(x - std::exchange(m_lastX, x));
}

void SplitHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    update();
    Q_EMIT released();
}

void SplitHandle::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        Q_EMIT stepped(-0.05);
        break;
    case Qt::Key_Right:
        Q_EMIT stepped(0.05);
        break;
    case Qt::Key_Home:
        Q_EMIT jumped(false);
        break;
    case Qt::Key_End:
        Q_EMIT jumped(true);
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
    // Each handled key counts as a finished move, so its share is stored at once. Other keys have
    // already left through the default branch.
    Q_EMIT released();
}

void SplitHandle::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void SplitHandle::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

DetailSplit::DetailSplit(
    QWidget* summary, QWidget* transcript, double share, std::function<void(double)> store, QWidget* parent)
    : QWidget(parent)
    , m_summary(summary)
    , m_transcript(transcript)
    , m_handle(new SplitHandle(this))
    , m_share(std::clamp(share, minShare, maxShare))
    , m_store(std::move(store))
{
    setObjectName(u"detailSplit"_s);
    // Both panes become children of the split, which from then on deletes them with itself.
    m_summary->setParent(this);
    m_transcript->setParent(this);
    // Keyboard order: summary, handle, transcript.
    setTabOrder(m_summary, m_handle);
    setTabOrder(m_handle, m_transcript);
    connect(m_handle, &SplitHandle::moved, this, [this](int dx) {
        // Pixels become a share of the width without the handle: at 1212 pixels there are 1200 to
        // divide, so 60 pixels change the share by 0.05.
        const int room = width() - handleWidth;
        if (room > 0)
            setShare(m_share + double(dx) / room);
    });
    connect(m_handle, &SplitHandle::stepped, this, [this](double delta) { setShare(m_share + delta); });
    connect(
        m_handle, &SplitHandle::jumped, this, [this](bool toEnd) { setShare(toEnd ? maxShare : minShare); });
    connect(m_handle, &SplitHandle::released, this, [this] {
        // The store callback may be empty; the share then lasts only as long as this widget.
        if (m_store)
            m_store(m_share);
    });
    setMinimumHeight(320);
}

void DetailSplit::setShare(double share)
{
    m_share = std::clamp(share, minShare, maxShare);
    place();
}

void DetailSplit::resizeEvent(QResizeEvent*)
{
    place();
}

void DetailSplit::place()
{
    const int w = width();
    const int h = height();
    if (isWide()) {
        // At a width of 1012 and a share of 0.4 the summary gets 400 pixels, the handle 400 to 412
        // and the transcript the remaining 600. Giving the transcript the rest means rounding
        // leaves no gap.
        const int left = int(std::lround(m_share * (w - handleWidth)));
        m_summary->setGeometry(0, 0, left, h);
        m_handle->setGeometry(left, 0, handleWidth, h);
        m_transcript->setGeometry(left + handleWidth, 0, w - left - handleWidth, h);
        m_handle->show();
    } else {
        // Stacked, the share is kept but not used: the summary gets two fifths of the height
        // without the gap. At 624 pixels that is 240, with the transcript from 264 on, 360 high.
        const int top = (h - stackedGap) * 2 / 5;
        m_summary->setGeometry(0, 0, w, top);
        m_transcript->setGeometry(0, top + stackedGap, w, h - top - stackedGap);
        m_handle->hide();
    }
}

} // namespace mebrix::screens
