/*
 * Shows a set of values as a row of tiles and keeps the one that matches the row's current value
 * checked. A click travels from the tile's clicked signal to the row's chosen signal and ends
 * there; the check mark moves only when the owner answers with setCurrent. Tiles and choices are
 * paired by index, so setChoices keeps both lists in the same order.
 */
#include "screens/settings_cards/choice_tiles.h"

#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

namespace mebrix::screens {

using theme::MebrixTypography;
using theme::TextStyle;

namespace {

constexpr int kTileRadius = 12;
constexpr int kPreviewHeight = 44;

} // namespace

ChoiceTile::ChoiceTile(QString value, Preview preview, QWidget* parent)
    : QAbstractButton(parent)
    , m_value(std::move(value))
    , m_preview(std::move(preview))
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(MebrixTypography::font(TextStyle::BodyMedium));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ChoiceTile::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // With a font 20 high this gives 52 for a text-only tile and 104 with a picture, which adds
    // its own 44 and a gap of 8.
    const int height = 16 + fontMetrics().height() + 16 + (m_preview ? kPreviewHeight + 8 : 0);
    return { std::max(120, textWidth + 32), height };
}

QSize ChoiceTile::minimumSizeHint() const
{
    // A tile may shrink to 96 although its label needs more; paintEvent then elides the label.
    return { std::min(96, sizeHint().width()), sizeHint().height() };
}

void ChoiceTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& colors = theme::colors();
    const bool current = isChecked();
    const qreal frame = current ? 2.0 : 1.0;
    // Half the frame keeps the pen's stroke inside the widget and the extra 1 leaves a margin:
    // insets of 2 for a frame of 2 and 1.5 for a frame of 1 both put the outer edge 1 from the
    // border.
    const QRectF box = QRectF(rect()).adjusted(frame / 2 + 1, frame / 2 + 1, -frame / 2 - 1, -frame / 2 - 1);
    QColor fill = colors.surfaceRaised;
    if (isDown())
        fill = theme::mix(fill, colors.text, 0.08);
    else if (underMouse())
        fill = theme::mix(fill, colors.text, 0.04);
    painter.setBrush(fill);
    painter.setPen(QPen(current ? colors.accent : colors.border, frame));
    painter.drawRoundedRect(box, kTileRadius, kTileRadius);
    if (hasFocus()) {
        QPen ring(theme::withOpacity(colors.accent, 0.6), 1.5, Qt::DashLine);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(4, 4, -4, -4), kTileRadius - 4, kTileRadius - 4);
    }
    QRectF textBox = box.adjusted(12, 8, -12, -8);
    if (m_preview) {
        const QRectF picture(box.left() + 16, box.top() + 14, box.width() - 32, kPreviewHeight);
        // The preview may change pen, brush or clip; restoring keeps that away from the label.
        painter.save();
        m_preview(painter, picture);
        painter.restore();
        textBox.setTop(picture.bottom() + 6);
    }
    painter.setPen(current ? colors.text : theme::mix(colors.textMuted, colors.text, 0.4));
    QFont font = this->font();
    // The label is elided with the metrics of this weighted font, since DemiBold can run wider
    // than the widget font measured in sizeHint.
    font.setWeight(current ? QFont::DemiBold : QFont::Normal);
    painter.setFont(font);
    painter.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine,
        QFontMetrics(font).elidedText(text(), Qt::ElideRight, int(textBox.width())));
}

void ChoiceTile::keyPressEvent(QKeyEvent* event)
{
    // QAbstractButton handles Space itself; Return and Enter go through click() so that they emit
    // the same clicked signal.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

ChoiceTileRow::ChoiceTileRow(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, [this] {
        // Colours are read while painting, so a repaint is enough after a theme change.
        for (ChoiceTile* tile : std::as_const(m_tiles))
            tile->update();
    });
}

void ChoiceTileRow::setChoices(const QList<Choice>& choices)
{
    bool same = choices.size() == m_tiles.size();
    // Values are compared in order, so a, b against b, a builds new tiles.
    for (qsizetype i = 0; same && i < choices.size(); ++i)
        same = choices[i].value == m_tiles[i]->value();
    if (!same) {
        for (ChoiceTile* tile : std::as_const(m_tiles)) {
            m_layout->removeWidget(tile);
            tile->hide();
            // This can run inside the clicked signal of one of these tiles, so deletion waits for
            // the event loop.
            tile->deleteLater();
        }
        m_tiles.clear();
        for (const Choice& choice : choices) {
            auto* tile = new ChoiceTile(choice.value, choice.preview, this);
            tile->setObjectName(QStringLiteral("tile-") + choice.value);
            connect(tile, &QAbstractButton::clicked, this,
                [this, value = choice.value] { Q_EMIT chosen(value); });
            m_layout->addWidget(tile, 1);
            m_tiles.append(tile);
        }
    }
    for (qsizetype i = 0; i < choices.size(); ++i) {
        m_tiles[i]->setText(choices[i].label);
        m_tiles[i]->setChecked(choices[i].value == m_current);
        m_tiles[i]->updateGeometry();
    }
}

void ChoiceTileRow::setCurrent(const QString& value)
{
    // Kept even when no tile has this value, so that a later setChoices can check it.
    m_current = value;
    for (ChoiceTile* tile : std::as_const(m_tiles))
        tile->setChecked(tile->value() == value);
}

ChoiceTile* ChoiceTileRow::tile(const QString& value) const
{
    for (ChoiceTile* tile : m_tiles) {
        if (tile->value() == value)
            return tile;
    }
    return nullptr;
}

} // namespace mebrix::screens
