/*
 * Draws two eyes and a smile whose pose comes from a motion state that a ticker advances. On each
 * tick the state moves on and a repaint is requested; painting turns the state into shapes in a
 * fixed drawing space and scales them to the widget's width. The ticker is wanted only while the
 * widget is shown. When motion is disallowed, the state is put to rest instead of staying wherever
 * the last tick left it.
 */
#include "widgets/mebrix_face.h"

#include "theme/current_theme.h"
#include "widgets/decorative.h"
#include "widgets/frame_ticker.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace mebrix::widgets {

namespace {
constexpr qreal kSpaceWidth = 1400;
constexpr qreal kEyeWidth = 360;
constexpr qreal kOutline = 28;
constexpr qreal kSmileStroke = 14;
} // namespace

// With all motion values at zero, base and height are 480 and top is 110. A full blink keeps 8 %
// of that: height 38.4 and top 330.8, so the eyes close on the line y = 350. The sideways gaze
// moves both eyes equally.
FaceGeometry FaceGeometry::of(const FaceMotion& motion)
{
    const qreal base = (motion.eyeSizeOffset() + 240) * 2;
    const qreal height = std::max(1.0, (1 - 0.92 * motion.blinkAmount()) * base);
    const qreal top = 350 - height / 2 + motion.gaze().y() * base * 0.28;
    const qreal shift = motion.gaze().x() * 360 * 0.32;

    FaceGeometry g;
    g.leftEye = QRectF(232 + shift, top, kEyeWidth, height);
    g.rightEye = QRectF(808 + shift, top, kEyeWidth, height);
    // An open eye is capped at 120; one less than 240 high takes half its height and so gets fully
    // round ends.
    g.eyeRadius = std::clamp(height / 2, 0.0, 120.0);
    g.smile.moveTo(280, 820);
    g.smile.quadTo(700, 1038, 1120, 820);
    return g;
}

MebrixFace::MebrixFace(int size, bool lively, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_lively(lively)
    , m_ticker(new FrameTicker(this))
{
    markDecorative(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    connect(m_ticker, &FrameTicker::tick, this, &MebrixFace::onTick);
    connect(m_ticker, &FrameTicker::motionAllowedChanged, this, [this](bool allowed) {
        if (!allowed) {
            m_motion.rest();
            update();
        }
    });
    if (!m_ticker->isRunning())
        m_motion.rest();
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void MebrixFace::setColor(std::optional<QColor> color)
{
    m_color = std::move(color);
    update();
}

bool MebrixFace::isAnimating() const
{
    return m_ticker->isRunning();
}

QSize MebrixFace::sizeHint() const
{
    return QSize(m_size, int(std::lround(m_size / 1.4)));
}

void MebrixFace::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_ticker->setWanted(true);
    // If the ticker is still stopped after the request, no tick will come to move the face, so it
    // is set at rest.
    if (!m_ticker->isRunning())
        m_motion.rest();
}

void MebrixFace::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_ticker->setWanted(false);
}

void MebrixFace::onTick(double dt)
{
    m_motion.advance(dt, m_lively);
    update();
}

void MebrixFace::paintEvent(QPaintEvent*)
{
    const theme::MebrixTheme& tokens = theme::tokens();
    const QColor outline = m_color.value_or(tokens.colors.accent);
    const QColor eyeFill = tokens.dark ? QColor(4, 8, 7, 150) : theme::withOpacity(outline, 0.06);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Pens are scaled along with the shapes: at 140 wide the factor is 0.1 and the 28 wide outline
    // becomes 2.8.
    const qreal scale = width() / kSpaceWidth;
    p.scale(scale, scale);

    const FaceGeometry g = FaceGeometry::of(m_motion);
    QPen eyePen(outline, kOutline);
    eyePen.setJoinStyle(Qt::RoundJoin);
    p.setPen(eyePen);
    p.setBrush(eyeFill);
    p.drawRoundedRect(g.leftEye, g.eyeRadius, g.eyeRadius);
    p.drawRoundedRect(g.rightEye, g.eyeRadius, g.eyeRadius);

    QPen smilePen(outline, kSmileStroke);
    smilePen.setCapStyle(Qt::RoundCap);
    p.setPen(smilePen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(g.smile);
}

} // namespace mebrix::widgets
