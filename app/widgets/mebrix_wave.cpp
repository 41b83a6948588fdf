/*
 * Paints a sine wave as faint thin lines, a blurred glow and a sharp mean line on top. All curves
 * come from one function and differ only in their factor. While the widget is shown a ticker
 * requests repaints, and each repaint works out the phase from the ticker's elapsed time, so no
 * position is stored between frames. The glow is drawn into an image of its own, blurred and faded
 * there, and then put under the mean line.
 */
#include "widgets/mebrix_wave.h"

#include "theme/current_theme.h"
#include "theme/system_appearance.h"
#include "widgets/decorative.h"
#include "widgets/frame_ticker.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace mebrix::widgets {

namespace {

constexpr int kHeight = 14;
constexpr std::array<double, 7> kFactors { 1.0, 0.86, 1.08, 0.92, 0.79, 1.04, 0.88 };
// With the calm value fixed at 1 the components' own phase offsets vanish and these settle:
constexpr double kComponentOpacity = 0.06;
constexpr double kMeanStroke = 2.7;
constexpr double kMeanOpacity = 1.0;
constexpr double kGlowOpacity = 0.7;
constexpr double kGlowSigma = 7;

// The height sets the amplitude, up to 28: 14 high gives 4.2. The width sets the wavelength, so
// 240 wide gives 100 and every width shows 2.4 periods. Without a positive width the result is
// empty, which also avoids dividing by a zero wavelength.
QPolygonF curve(double factor, qreal width, qreal height, double phase)
{
    const double amplitude = std::min(0.3 * height, 28.0);
    const double wavelength = width / 2.4;
    QPolygonF points;
    if (width <= 0 || wavelength <= 0)
        return points;
    points.reserve(int(width / 3) + 2);
    const auto at = [&](double x) {
        return QPointF(
            x, factor * amplitude * std::sin(2 * std::numbers::pi * x / wavelength + phase) + height / 2);
    };
    for (double x = 0; x < width; x += 3)
        points << at(x);
    // The steps of 3 stop short of the right edge; this point ends the line exactly at width.
    points << at(width);
    return points;
}

// The factors add up to 6.57, so the mean is about 0.939.
double meanFactor()
{
    double sum = 0;
    for (double f : kFactors)
        sum += f;
    return sum / kFactors.size();
}

// Three box blurs approximate a Gaussian of `sigma` (premultiplied ARGB, all channels alike).
void blur(QImage& image, double sigma)
{
    // Three boxes n wide have the variance 3 × (n² - 1) / 12, which solved for n gives the root.
    // Sigma 7 gives √197 ≈ 14.04 and so radius 7, a box of 15 pixels.
    const int radius = std::max(1, int(std::lround(std::sqrt(12 * sigma * sigma / 3 + 1) / 2)));
    const int w = image.width();
    const int h = image.height();
    // Results wait here until a pass is done, since the window still needs the old values of
    // pixels it has gone past.
    std::vector<quint32> line(std::max(w, h));
    // Slides a window along one row or column with a running sum per channel, so the cost of a
    // pixel does not depend on the radius. With radius 7, the step from pixel 10 to 11 adds pixel
    // 18 and drops pixel 3.
    const auto pass = [&](auto get, auto set, int length) {
        std::array<int, 4> sum {};
        const auto channel = [](quint32 v, int c) { return int((v >> (8 * c)) & 0xFF); };
        for (int i = -radius; i <= radius; ++i) {
            const quint32 v = i >= 0 && i < length ? get(i) : 0;
            for (int c = 0; c < 4; ++c)
                sum[c] += channel(v, c);
        }
        const int span = 2 * radius + 1;
        for (int i = 0; i < length; ++i) {
            // Colour sums never exceed the alpha sum and all are divided alike, so the result
            // stays valid premultiplied.
            quint32 out = 0;
            for (int c = 0; c < 4; ++c)
                out |= quint32(sum[c] / span) << (8 * c);
            line[i] = out;
            // Outside the picture is transparent, so the glow fades towards the edges.
            const quint32 add = i + radius + 1 < length ? get(i + radius + 1) : 0;
            const quint32 drop = i - radius >= 0 ? get(i - radius) : 0;
            for (int c = 0; c < 4; ++c)
                sum[c] += channel(add, c) - channel(drop, c);
        }
        for (int i = 0; i < length; ++i)
            set(i, line[i]);
    };
    // A Gaussian splits into rows and columns, so each round blurs all rows and then all columns.
    for (int round = 0; round < 3; ++round) {
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
            pass([row](int i) { return row[i]; }, [row](int i, quint32 v) { row[i] = v; }, w);
        }
        for (int x = 0; x < w; ++x) {
            pass([&image, x](int i) { return reinterpret_cast<const quint32*>(image.constScanLine(i))[x]; },
                [&image, x](int i, quint32 v) { reinterpret_cast<quint32*>(image.scanLine(i))[x] = v; }, h);
        }
    }
}

} // namespace

MebrixWave::MebrixWave(QWidget* parent)
    : QWidget(parent)
    , m_ticker(new FrameTicker(this))
{
    markDecorative(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_ticker, &FrameTicker::tick, this, qOverload<>(&QWidget::update));
    // Ticks cannot be relied on once motion is disallowed, so the still wave at phase 0 needs a
    // repaint of its own.
    connect(m_ticker, &FrameTicker::motionAllowedChanged, this, qOverload<>(&QWidget::update));
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void MebrixWave::setColor(std::optional<QColor> color)
{
    m_color = std::move(color);
    update();
}

bool MebrixWave::isAnimating() const
{
    return m_ticker->isRunning();
}

// A full period takes 2π / 0.00075, about 8378 ms, and the growing phase moves the wave to the
// left.
double MebrixWave::phase() const
{
    return theme::reducedMotion() ? 0 : m_ticker->elapsedMs() * 0.00075;
}

QPolygonF MebrixWave::meanCurve(qreal width, qreal height, double phase)
{
    return curve(meanFactor(), width, height, phase);
}

// Valid indexes are 0 to 6; at() throws for others.
QPolygonF MebrixWave::componentCurve(int index, qreal width, qreal height, double phase)
{
    return curve(kFactors.at(index), width, height, phase);
}

QSize MebrixWave::sizeHint() const
{
    return QSize(160, kHeight);
}

QSize MebrixWave::minimumSizeHint() const
{
    return QSize(24, kHeight);
}

void MebrixWave::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_ticker->setWanted(true);
}

void MebrixWave::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_ticker->setWanted(false);
}

void MebrixWave::paintEvent(QPaintEvent*)
{
    const QColor color = m_color.value_or(theme::colors().accent);
    const qreal w = width();
    const qreal h = height();
    const double phi = phase();

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);

    QPen thin(theme::withOpacity(color, kComponentOpacity), 1);
    thin.setCapStyle(Qt::RoundCap);
    thin.setJoinStyle(Qt::RoundJoin);
    p.setPen(thin);
    for (int i = 0; i < int(kFactors.size()); ++i)
        p.drawPolyline(componentCurve(i, w, h, phi));

    const QPolygonF mean = meanCurve(w, h, phi);
    QPen thick(theme::withOpacity(color, kMeanOpacity), kMeanStroke);
    thick.setCapStyle(Qt::RoundCap);
    thick.setJoinStyle(Qt::RoundJoin);

    // The glow: the mean curve blurred, drawn under the sharp one.
    const qreal dpr = devicePixelRatioF();
    // Rounded up so that a fractional ratio loses no edge: 101 × 1.5 gives 152. An empty widget
    // gives a null image and the glow is skipped.
    QImage glow(QSize(int(std::ceil(w * dpr)), int(std::ceil(h * dpr))), QImage::Format_ARGB32_Premultiplied);
    if (!glow.isNull()) {
        glow.setDevicePixelRatio(dpr);
        glow.fill(Qt::transparent);
        {
            QPainter g(&glow);
            g.setRenderHint(QPainter::Antialiasing);
            QPen glowPen = thick;
            glowPen.setColor(theme::withOpacity(color, kMeanOpacity * kGlowOpacity));
            g.setPen(glowPen);
            g.drawPolyline(mean);
        }
        // blur counts image pixels, so sigma grows with the ratio: 14 at ratio 2.
        blur(glow, kGlowSigma * dpr);
        {
            // The box is far lower than the glow is wide: fade it out towards the top and bottom
            // edges so it never shows as a band.
            QPainter g(&glow);
            // DestinationIn multiplies the glow by the fill's alpha alone. At 14 high, half of it
            // is left at y = 3.5 and all of it at y = 7.
            g.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient fade(0, 0, 0, h);
            fade.setColorAt(0, Qt::transparent);
            fade.setColorAt(0.5, Qt::black);
            fade.setColorAt(1, Qt::transparent);
            g.fillRect(QRectF(0, 0, w, h), fade);
        }
        p.drawImage(QPointF(0, 0), glow);
    }

    p.setPen(thick);
    p.drawPolyline(mean);
}

} // namespace mebrix::widgets
