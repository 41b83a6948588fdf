/*
 * Paints the window's gradient and hosts one exchangeable content widget on top of it. The
 * gradient is costly, so render() produces it as an image that paintEvent() keeps until the pixel
 * size or the theme differs, and repaints copy just the exposed part. A theme change only
 * schedules a repaint; the comparison there then renews the image.
 */
#include "widgets/app_background.h"

#include "theme/current_theme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <algorithm>

namespace mebrix::widgets {

AppBackground::AppBackground(QWidget* content, QWidget* parent)
    : QWidget(parent)
{
    // Qt then skips clearing the widget before painting, which requires paintEvent() to cover
    // every exposed pixel. The image does, since it is opaque and as large as the widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Needs the layout created above, because setContent() adds to it.
    setContent(content);
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

// Takes ownership of the new widget and disposes of the old one; null leaves the background empty.
void AppBackground::setContent(QWidget* content)
{
    // Without this check, setting the same widget again would schedule it for deletion and then
    // keep using it.
    if (m_content == content)
        return;
    if (m_content) {
        layout()->removeWidget(m_content);
        // Deferred, because the old screen may itself have triggered the change and still be
        // running its handler.
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        content->setParent(this);
        content->setAutoFillBackground(false);
        content->setAttribute(Qt::WA_NoSystemBackground);
        layout()->addWidget(content);
        // A child added to a parent that is already visible stays hidden until it is shown.
        content->show();
    }
}

namespace {

// Soft gradients in 8-bit colour show rings. Paint them with 16 bits per channel, then reduce with
// an ordered dither, which hides the steps.
QImage dithered(const QImage& wide)
{
    static constexpr int kBayer[4][4]
        = { { 0, 8, 2, 10 }, { 12, 4, 14, 6 }, { 3, 11, 1, 9 }, { 15, 7, 13, 5 } };
    QImage out(wide.size(), QImage::Format_RGB32);
    for (int y = 0; y < wide.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgba64*>(wide.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < wide.width(); ++x) {
            // A threshold in 0..255 of the 16-bit step between two 8-bit values.
            const int threshold = kBayer[y & 3][x & 3] * 16 + 8;
            // 257 is 65535 / 255, the 16-bit distance between two 8-bit values. For v = 32768,
            // which lies halfway between 127 and 128, thresholds from 136 up give 128 and the
            // lower ones 127, so 8 of the 16 cells take each value and the eye sees the mean.
            const auto reduce = [threshold](quint16 v) { return std::min(255, (v + threshold) / 257); };
            line[x] = qRgb(reduce(in[x].red()), reduce(in[x].green()), reduce(in[x].blue()));
        }
    }
    return out;
}

} // namespace

QImage AppBackground::render(QSize size, const theme::MebrixTheme& tokens)
{
    const theme::MebrixColors& c = tokens.colors;
    QImage wide(size, QImage::Format_RGBX64);
    wide.fill(c.background);
    const QRectF r(QPointF(0, 0), size);
    // The pools scale with the longer side, so they stay round and wide in narrow windows. At 1600
    // x 900 the first has its centre at (288, -192) and radius 1200, the second (1520, 945) and
    // 960: both centres lie outside the image and only their outer glow shows.
    const qreal reach = std::max(r.width(), r.height());

    QPainter p(&wide);
    // A calm vertical wash from the raised surface tone into the background.
    QLinearGradient wash(r.topLeft(), r.bottomLeft());
    wash.setColorAt(0, theme::mix(c.background, c.surfaceRaised, tokens.dark ? 0.55 : 0.75));
    wash.setColorAt(0.6, c.background);
    wash.setColorAt(1, c.background);
    p.fillRect(r, wash);

    // Two soft light pools: the accent high on the left, the info tone low on the right.
    const auto pool = [&](QPointF centre, qreal radius, const QColor& colour, qreal strength) {
        QRadialGradient g(centre, radius);
        g.setColorAt(0, theme::withOpacity(colour, strength));
        g.setColorAt(0.55, theme::withOpacity(colour, strength * 0.35));
        // Beyond its radius a gradient continues with its last colour; at opacity 0 the rest of
        // the filled rectangle stays untouched.
        g.setColorAt(1, theme::withOpacity(colour, 0));
        p.fillRect(r, g);
    };
    pool(QPointF(r.width() * 0.18, -reach * 0.12), reach * 0.75, c.accent, tokens.dark ? 0.13 : 0.10);
    pool(QPointF(r.width() * 0.95, r.height() * 1.05), reach * 0.6, c.info, tokens.dark ? 0.07 : 0.05);
    // Painting must be finished before dithered() reads the pixels.
    p.end();
    return dithered(wide);
}

void AppBackground::paintEvent(QPaintEvent* event)
{
    const theme::MebrixTheme& tokens = theme::tokens();
    const qreal dpr = devicePixelRatioF();
    // The image is made in device pixels so that it stays sharp on scaled screens: 1000 x 700 at
    // ratio 1.25 gives 1250 x 875.
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (m_cache.size() != pixels || m_cacheTheme != tokens) {
        m_cache = render(pixels, tokens);
        m_cache.setDevicePixelRatio(dpr);
        m_cacheTheme = tokens;
    }
    QPainter p(this);
    // The target is in widget coordinates, the source in image pixels. An exposed corner at (100,
    // 40) reads from (150, 60) at ratio 1.5.
    p.drawImage(event->rect().topLeft(), m_cache,
        QRectF(QPointF(event->rect().topLeft()) * dpr, QSizeF(event->rect().size()) * dpr));
}

} // namespace mebrix::widgets
