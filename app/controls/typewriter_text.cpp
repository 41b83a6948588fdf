/*
 * Runs a progress value from 0 to 1 and paints the matching prefix of a text that is already laid
 * out in full. Setting a text resets the progress, then either starts the animation or jumps to
 * the end and emits typed(). The layout used for painting is cached for one width; -1 marks it
 * stale, and the next paint rebuilds it. Size queries lay the text out in a temporary object and
 * leave that cache alone.
 */
#include "controls/typewriter_text.h"

#include "controls/accessibility.h"
#include "controls/motion.h"
#include "theme/current_theme.h"

#include <QEvent>
#include <QPainter>
#include <QTextOption>
#include <cmath>

namespace mebrix::controls {

TypewriterText::TypewriterText(QWidget* parent)
    : TypewriterText(QString(), false, parent)
{
}

TypewriterText::TypewriterText(const QString& text, bool animate, QWidget* parent)
    : QWidget(parent)
{
    installControlsAccessibility();
    setFont(theme::MebrixTypography::font(m_style));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_typing.setEasingCurve(QEasingCurve::Linear);
    connect(&m_typing, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        update();
    });
    connect(&m_typing, &QVariantAnimation::finished, this, &TypewriterText::typed);
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
    // Without animation typed() is emitted during this call, before a creator can have connected
    // to it.
    setText(text, animate);
}

int TypewriterText::typingDurationMs(qsizetype length)
{
    // The product is formed in 64 bits, so a huge length cannot overflow before the cap applies.
    // 50 characters take 800 ms, 87 take 1392 ms, and from 88 on the cap of 1400 ms holds.
    return int(std::min<qint64>(qint64(length) * msPerCharacter, maxDurationMs));
}

qsizetype TypewriterText::visibleLengthAt(qsizetype length, qreal progress)
{
    // Rounds to the nearest character, halves upwards: 10 characters at 0.25 show 3. The clamp
    // keeps the result a valid prefix length for a progress outside 0 to 1.
    return std::clamp<qsizetype>(qsizetype(std::llround(double(length) * progress)), 0, length);
}

void TypewriterText::setText(const QString& text, bool animate)
{
    m_text = text;
    // Assistive technology reads the whole text at once.
    setAccessibleName(text);
    m_layoutWidth = -1;
    m_progress = 0.0;
    // When startAnimation() returns false, the text is completed just as if no animation had been
    // asked for.
    if (!animate
        || !startAnimation(m_typing, 0.0, 1.0, typingDurationMs(text.size()), QEasingCurve::Linear)) {
        m_progress = 1.0;
        Q_EMIT typed();
    }
    updateGeometry();
    update();
}

void TypewriterText::setTextStyle(theme::TextStyle style)
{
    m_style = style;
    setFont(theme::MebrixTypography::font(style));
}

qreal TypewriterText::layoutText(QTextLayout& layout, int width) const
{
    QString text = m_text;
    // QTextLayout does not break lines at a newline character, but it does at the line separator.
    text.replace(u'\n', QChar::LineSeparator); // same length: the typed count still fits
    layout.setText(text);
    layout.setFont(font());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Extra line spacing is split evenly above and below each line. With a spacing of 24 and a
    // font height of 20, the lines start at 2, 26, 50 and so on; a spacing smaller than the font
    // height counts as no extra.
    const qreal leading = theme::MebrixTypography::lineSpacing(m_style) - QFontMetricsF(font()).height();
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y + std::max(0.0, leading) / 2));
        y += line.height() + std::max(0.0, leading);
    }
    layout.endLayout();
    return y;
}

int TypewriterText::heightForWidth(int width) const
{
    QTextLayout layout;
    // Rounded up, so a fractional height does not cut off the last line.
    return int(std::ceil(layoutText(layout, width)));
}

QSize TypewriterText::sizeHint() const
{
    // Texts wider than 480 px are hinted at that width and wrap; the added pixel keeps a short
    // text from wrapping at its own measured width.
    const int width = std::min(QFontMetrics(font()).horizontalAdvance(m_text) + 1, 480);
    return { width, heightForWidth(width) };
}

QSize TypewriterText::minimumSizeHint() const
{
    return { 0, QFontMetrics(font()).height() };
}

void TypewriterText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_layoutWidth = -1;
}

void TypewriterText::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // setTextStyle() relies on this branch: its setFont() call raises the event that drops the
    // cached layout and updates the size.
    if (event->type() == QEvent::FontChange) {
        m_layoutWidth = -1;
        updateGeometry();
        update();
    }
}

void TypewriterText::paintEvent(QPaintEvent*)
{
    if (m_layoutWidth != width()) {
        layoutText(m_layout, width());
        m_layoutWidth = width();
    }
    const QColor color = theme::MebrixTypography::color(m_style, theme::colors());
    QPainter painter(this);
    painter.setPen(color);
    // The untyped rest keeps its place in the layout but is drawn fully transparent.
    const qsizetype shown = visibleLength();
    QList<QTextLayout::FormatRange> hidden;
    if (shown < m_text.size()) {
        QTextLayout::FormatRange rest;
        // With 3 of 10 characters typed, the transparent range starts at 3 and covers 7.
        rest.start = int(shown);
        rest.length = int(m_text.size() - shown);
        rest.format.setForeground(Qt::transparent);
        hidden.append(rest);
    }
    m_layout.draw(&painter, QPointF(0, 0), hidden);
}

} // namespace mebrix::controls
