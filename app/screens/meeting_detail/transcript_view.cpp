/*
 * Joins the transcript model, its delegate and a scroll animation into one list. Playback
 * positions enter through setPlaybackPosition(), which moves the highlight and may call
 * revealRow(); that computes a pixel target for scrollTo(), which sets the scroll bar directly or
 * through m_scroll. In the other direction, clicks and activation keys leave as rowActivated(),
 * and the view neither seeks nor moves the highlight in response.
 */
#include "screens/meeting_detail/transcript_view.h"

#include "l10n/active_language.h"
#include "l10n/l.h"
#include "screens/meeting_detail/transcript_delegate.h"
#include "screens/meeting_detail/transcript_model.h"
#include "theme/current_theme.h"
#include "theme/system_appearance.h"

#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QVariantAnimation>

namespace mebrix::screens {

using l10n::L;
using namespace Qt::StringLiterals;

TranscriptView::TranscriptView(QWidget* parent)
    : QListView(parent)
    , m_model(new TranscriptModel(this))
    , m_delegate(new TranscriptDelegate(this))
    , m_scroll(new QVariantAnimation(this))
{
    setObjectName(u"transcriptList"_s);
    setModel(m_model);
    setItemDelegate(m_delegate);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    // The first rows paint at once; the rest of hours of transcript is measured in batches
    // (once per width, cached) while the event loop runs.
    setLayoutMode(QListView::Batched);
    setBatchSize(300);
    // Pixel steps are needed because revealRow() and the animation compute scroll bar values in
    // pixels.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows can't be selected, but the current index still moves, and the activation keys work on
    // it.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    m_scroll->setDuration(220);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scroll, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Q_EMIT rowActivated(index.row());
    });
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &TranscriptView::retranslate);
    // paint() reads the colours anew, so a repaint is enough and the measured heights stay valid.
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this,
        [this] { viewport()->update(); });
    retranslate();
}

void TranscriptView::retranslate()
{
    setAccessibleName(L::pick(u"Transkript"_s, u"Transcript"_s));
    setAccessibleDescription(
        L::pick(u"Eingabe springt im Ton zu dieser Stelle."_s, u"Enter moves the audio to this point."_s));
}

void TranscriptView::setFragments(QList<meetings::TranscriptFragment> fragments)
{
    // A running animation aims at a position in the old list, and cached heights belong to the old
    // row numbers. Both must go before the model reset leads to a new layout.
    m_scroll->stop();
    m_delegate->clearCache();
    m_model->setFragments(std::move(fragments));
}

int TranscriptView::fragmentCount() const
{
    return m_model->rowCount();
}

int TranscriptView::highlightedRow() const
{
    return m_model->highlighted();
}

bool TranscriptView::isRowVisible(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return false;
    const QRect rect = visualRect(m_model->index(row));
    // The lowest pixel line, which holds the separator, may be cut off. A row taller than the
    // viewport never counts as visible.
    return rect.isValid() && viewport()->rect().contains(rect.adjusted(0, 0, 0, -1));
}

bool TranscriptView::isScrollAnimating() const
{
    return m_scroll->state() == QAbstractAnimation::Running;
}

int TranscriptView::setPlaybackPosition(std::chrono::milliseconds position)
{
    const int previous = m_model->highlighted();
    const int row = m_model->rowAt(position);
    if (row == previous)
        return row;
    // Follow only while the user is looking at the played row (or nothing was played yet and the
    // list stands at its top).
    const bool following = previous >= 0 ? (isRowVisible(previous) || isScrollAnimating())
                                         : verticalScrollBar()->value() == verticalScrollBar()->minimum();
    m_model->setHighlighted(row);
    // `following` was decided from the old row, before the highlight moved. Going from row 4 to
    // row 5 with both in view changes just the highlight; the list scrolls once the new row is not
    // fully visible. A running animation counts as following because the old row may still be on
    // its way into view.
    if (following && row >= 0 && !isRowVisible(row))
        revealRow(row);
    return row;
}

void TranscriptView::revealRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex index = m_model->index(row);
    if (!visualRect(index).isValid()) {
        // Far down, before the batches reached it: lay out the rest now.
        setLayoutMode(QListView::SinglePass);
        doItemsLayout();
        setLayoutMode(QListView::Batched);
    }
    setCurrentIndex(index);
    // The row at 30 % of the viewport height.
    const QRect rect = visualRect(index);
    // rect.top() is relative to the viewport, so adding the scroll value gives the position in the
    // content: value 1000, top 600 and height 500 lead to 1000 + 600 - 150 = 1450. The clamp below
    // handles rows near either end, which can't reach the 30 % mark.
    const int target = verticalScrollBar()->value() + rect.top() - int(viewport()->height() * 0.3);
    scrollTo(std::clamp(target, verticalScrollBar()->minimum(), verticalScrollBar()->maximum()),
        !theme::reducedMotion() && isVisible());
}

void TranscriptView::scrollTo(int value, bool animate)
{
    // Without this, the next step of a running animation would overwrite the value set here.
    m_scroll->stop();
    if (!animate || std::abs(value - verticalScrollBar()->value()) < 1) {
        verticalScrollBar()->setValue(value);
        return;
    }
    // Starting from the present value lets a new target take over from an interrupted scroll
    // without a jump.
    m_scroll->setStartValue(verticalScrollBar()->value());
    m_scroll->setEndValue(value);
    m_scroll->start();
}

void TranscriptView::keyPressEvent(QKeyEvent* event)
{
    // With no current row, these keys go to the base class like the others.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        && currentIndex().isValid()) {
        Q_EMIT rowActivated(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void TranscriptView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        m_delegate->clearCache();
    QListView::changeEvent(event);
}

} // namespace mebrix::screens
