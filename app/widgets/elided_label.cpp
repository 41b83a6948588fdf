/*
 * Keeps the full text apart from the text QLabel displays, and recomputes the shortened form
 * whenever text, width or font changes.
 */
#include "widgets/elided_label.h"

#include <QEvent>

namespace mebrix::widgets {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text)
{
    m_full = text;
    setAccessibleName(text);
    // The size hint depends on m_full, which QLabel does not know about, so the layout has to be
    // told.
    updateGeometry();
    refresh();
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    return { fm.horizontalAdvance(QStringLiteral("…")) * 3, fm.height() };
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    // Measured from the full text: using the shown text, a shortened label would ask for its
    // shortened width and not grow back.
    return { fm.horizontalAdvance(m_full) + 2, fm.height() };
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        refresh();
}

void ElidedLabel::refresh()
{
    const QString shown
        = fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, contentsRect().width()));
    // Skipping an unchanged text avoids needless relayout on each resize.
    if (shown != text())
        setText(shown);
    if (m_tip)
        setToolTip(shown == m_full ? QString() : m_full);
}

void ElidedLabel::setFullTextTip(bool on)
{
    m_tip = on;
    // Cleared here because refresh() leaves the tooltip alone once m_tip is off.
    if (!on)
        setToolTip({});
    refresh();
}

} // namespace mebrix::widgets
