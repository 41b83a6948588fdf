/*
 * Lets the user choose a colour as hue, saturation and brightness, with the mouse on two painted
 * surfaces or by typing a hex value. Those three numbers are the state: the surfaces paint from
 * them and hand mouse points back through callbacks. Accepted input updates the numbers first and
 * then calls fromWidgets(), which redraws the dot and both surfaces. Input by the user is reported
 * with colorPicked; a colour set from outside is not.
 */
#include "screens/projects/color_picker.h"

#include "controls/app_text_field.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "screens/projects/project_texts.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace mebrix::screens {

using l10n::L;
using namespace Qt::StringLiterals;

namespace {

constexpr int kKnob = 14;
constexpr int kAreaHeight = 120;
constexpr int kBarHeight = 18;

void drawKnob(QPainter& p, QPointF topLeft, const QColor& fill)
{
    const QRectF knob(topLeft, QSizeF(kKnob, kKnob));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    // The shadow is one pixel larger than the knob on each side and sits one lower; it is drawn
    // first so that the knob covers its middle.
    p.drawEllipse(knob.translated(0, 1).adjusted(-1, -1, 1, 1));
    p.setBrush(fill);
    p.setPen(QPen(Qt::white, 2));
    // The 2-wide pen straddles the outline, so the inset of 1 keeps the white ring within the 14
    // by 14 box.
    p.drawEllipse(knob.adjusted(1, 1, -1, -1));
}

// A surface that reports presses and drags at a point.
class PickSurface final : public QWidget {
public:
    PickSurface(int height, std::function<void(QPainter&, const QRect&)> paint,
        std::function<void(QPointF)> picked, QWidget* parent)
        : QWidget(parent)
        , m_paint(std::move(paint))
        , m_picked(std::move(picked))
    {
        setFixedHeight(height);
        setCursor(Qt::CrossCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_paint(p, rect());
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_picked(event->position());
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // A move event has no button of its own, hence buttons(). During a drag Qt keeps sending
        // moves after the pointer has left the widget, so the point can be negative or beyond the
        // size; the receivers clamp it.
        if (event->buttons() & Qt::LeftButton)
            m_picked(event->position());
    }

private:
    std::function<void(QPainter&, const QRect&)> m_paint;
    std::function<void(QPointF)> m_picked;
};

} // namespace

MebrixColorPicker::MebrixColorPicker(const QColor& initial, QWidget* parent)
    : QWidget(parent)
    , m_preview(new QLabel(this))
    , m_hex(new controls::AppTextField(this))
{
    setObjectName(u"colorPicker"_s);
    m_area = new PickSurface(
        kAreaHeight,
        [this](QPainter& p, const QRect& r) {
            const QRectF box = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
            QPainterPath clip;
            clip.addRoundedRect(box, 8, 8);
            p.setClipPath(clip);
            // Three layers build the field: the pure hue, white fading out to the right
            // (saturation 0 to 1) and black fading out to the top (brightness 0 to 1). Black comes
            // last because it has to darken the white as well.
            p.fillRect(r, QColor::fromHsvF(m_hue / 360.0, 1, 1));
            QLinearGradient white(r.topLeft(), r.topRight());
            white.setColorAt(0, Qt::white);
            white.setColorAt(1, QColor(255, 255, 255, 0));
            p.fillRect(r, white);
            QLinearGradient black(r.bottomLeft(), r.topLeft());
            black.setColorAt(0, Qt::black);
            black.setColorAt(1, QColor(0, 0, 0, 0));
            p.fillRect(r, black);
            // Clipping ends before the knob is drawn, so the rounded corners do not cut into it.
            p.setClipping(false);
            // The knob travels the area less its own size and so stays inside at both ends: at 300
            // wide, saturation 1 puts its left edge at 286.
            drawKnob(p, QPointF((r.width() - kKnob) * m_saturation, (1 - m_value) * (kAreaHeight - kKnob)), color());
        },
        [this](QPointF point) { pickInArea(point); }, this);
    m_hueBar = new PickSurface(
        kBarHeight,
        [this](QPainter& p, const QRect& r) {
            QLinearGradient rainbow(r.topLeft(), r.topRight());
            // Seven stops, 60 degrees apart: yellow lands at 1/6, green at 2/6. Red stands at both
            // ends because hue is a circle.
            const QList<QColor> stops { Qt::red, Qt::yellow, Qt::green, Qt::cyan, Qt::blue, Qt::magenta, Qt::red };
            for (int i = 0; i < stops.size(); ++i)
                rainbow.setColorAt(i / 6.0, stops.at(i));
            p.setPen(Qt::NoPen);
            p.setBrush(rainbow);
            p.drawRoundedRect(QRectF(r).adjusted(0, 2, 0, -2), 7, 7);
            drawKnob(p, QPointF((r.width() - kKnob) * m_hue / 360.0, (kBarHeight - kKnob) / 2.0),
                QColor::fromHsvF(m_hue / 360.0, 1, 1));
        },
        [this](QPointF point) { pickOnBar(point.x()); }, this);
    m_area->setObjectName(u"colorArea"_s);
    m_hueBar->setObjectName(u"hueBar"_s);
    m_preview->setFixedSize(28, 38);
    m_preview->setAlignment(Qt::AlignCenter);
    m_hex->setObjectName(u"hexField"_s);
    // More than "#" and six digits, which leaves room for blanks.
    m_hex->setMaxLength(16);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_area);
    layout->addWidget(m_hueBar);
    // The label sits above the row, so that the preview dot lines up with the field itself.
    m_hexLabel = new QLabel(this);
    m_hexLabel->setTextFormat(Qt::PlainText);
    m_hexLabel->setFont(theme::MebrixTypography::font(theme::TextStyle::LabelLarge));
    m_hexLabel->setBuddy(m_hex->lineEdit());
    layout->addWidget(m_hexLabel);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(m_preview, 0, Qt::AlignTop | Qt::AlignLeft);
    row->addWidget(m_hex, 1);
    layout->addLayout(row);

    connect(m_hex, &controls::AppTextField::edited, this, &MebrixColorPicker::hexTyped);
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, &MebrixColorPicker::retranslate);
    retranslate();
    // Comes last: it writes to the hex field and redraws the dot and both surfaces, so all of them
    // must exist.
    setColor(initial);
}

void MebrixColorPicker::retranslate()
{
    m_area->setAccessibleName(L::pick(u"Sättigung und Helligkeit"_s, u"Saturation and brightness"_s));
    m_area->setToolTip(m_area->accessibleName());
    m_hueBar->setAccessibleName(L::pick(u"Farbton"_s, u"Hue"_s));
    m_hueBar->setToolTip(m_hueBar->accessibleName());
    m_hexLabel->setText(L::pick(u"Hexwert"_s, u"Hex value"_s));
    m_hex->lineEdit()->setAccessibleName(m_hexLabel->text());
    // An error on show is text in the previous language and has to be set again; without one, none
    // may appear.
    if (m_hex->errorText())
        m_hex->setErrorText(
            L::pick(u"Sechs Hexstellen, zum Beispiel #8FD6AE."_s, u"Six hex digits, for example #8FD6AE."_s));
}

void MebrixColorPicker::setColor(const QColor& color)
{
    const QColor hsv = color.toHsv();
    // A grey has no hue and Qt returns -1 for it, which would become -360 here; the lower bound
    // turns it into 0.
    m_hue = std::max(0.0, hsv.hsvHueF() * 360.0);
    m_saturation = hsv.hsvSaturationF();
    m_value = hsv.valueF();
    m_hex->setErrorText(std::nullopt);
    // Written from the colour passed in rather than from color(), so rounding through HSV cannot
    // alter the digits.
    m_hex->setText(projects::hexText(color));
    fromWidgets();
}

void MebrixColorPicker::pickInArea(QPointF point)
{
    // At least 1, so that a surface without a width does not cause a division by zero.
    const qreal width = std::max(1, m_area->width());
    m_saturation = std::clamp(point.x() / width, 0.0, 1.0);
    // The top edge is full brightness: at 300 wide, the point (150, 30) gives saturation 0.5 and
    // value 1 - 30 / 120 = 0.75. The hue is not touched, so dragging through grey or black does
    // not lose it.
    m_value = 1.0 - std::clamp(point.y() / kAreaHeight, 0.0, 1.0);
    m_hex->setErrorText(std::nullopt);
    m_hex->setText(projects::hexText(color()));
    fromWidgets();
    // QColor compares its spec as well as its numbers; going through rgb() gives listeners a plain
    // RGB colour instead of an HSV one.
    Q_EMIT colorPicked(QColor(color().rgb()));
}

void MebrixColorPicker::pickOnBar(qreal x)
{
    const qreal width = std::max(1, m_hueBar->width());
    // The right end gives 359.99, which keeps the hue below a full turn. A tap at 50 on a bar 200
    // wide gives about 90.
    m_hue = std::clamp(x / width, 0.0, 1.0) * 359.99;
    m_hex->setErrorText(std::nullopt);
    m_hex->setText(projects::hexText(color()));
    fromWidgets();
    Q_EMIT colorPicked(QColor(color().rgb()));
}

void MebrixColorPicker::hexTyped(const QString& text)
{
    const projects::HexFieldResult read = projects::readHexField(text);
    switch (read.kind) {
    // An empty field counts as no mistake: the last colour stays and nothing is reported.
    case projects::HexFieldResult::Kind::empty:
        m_hex->setErrorText(std::nullopt);
        return;
    case projects::HexFieldResult::Kind::invalid:
        m_hex->setErrorText(
            L::pick(u"Sechs Hexstellen, zum Beispiel #8FD6AE."_s, u"Six hex digits, for example #8FD6AE."_s));
        return;
    case projects::HexFieldResult::Kind::color: {
        m_hex->setErrorText(std::nullopt);
        const QColor typed = QColor::fromRgb(read.rgb).toHsv();
        m_hue = std::max(0.0, typed.hsvHueF() * 360.0);
        m_saturation = typed.hsvSaturationF();
        m_value = typed.valueF();
        fromWidgets();
        // Reports exactly the digits typed, without the detour through HSV.
        Q_EMIT colorPicked(QColor::fromRgb(read.rgb));
        return;
    }
    }
}

// Reads the three numbers, so they must be set before the call. It emits nothing, which lets
// setColor() use it too.
void MebrixColorPicker::fromWidgets()
{
    QPixmap dot(QSize(28, 28) * devicePixelRatioF());
    dot.setDevicePixelRatio(devicePixelRatioF());
    dot.fill(Qt::transparent);
    QPainter p(&dot);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::colors().border, 1));
    p.setBrush(color());
    p.drawEllipse(QRectF(1, 1, 26, 26));
    // The painter has to let go of the pixmap before the label receives it.
    p.end();
    m_preview->setPixmap(dot);
    m_area->update();
    m_hueBar->update();
}

} // namespace mebrix::screens
