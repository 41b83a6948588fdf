/*
 * Draws the word mark from a vector file in a single colour, the one set or else the theme's text
 * colour. The widget's size is fixed from the given height and the drawing's proportions.
 */
#include "widgets/mebrix_logo.h"

#include "theme/current_theme.h"
#include "widgets/apply_theme.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace mebrix::widgets {

MebrixLogo::MebrixLogo(int height, QWidget* parent)
    : QWidget(parent)
    , m_height(height)
{
    registerBundledFonts(); // also loads the resources the logo lives in
    m_renderer = new QSvgRenderer(QStringLiteral(":/logo/mebrix-wordmark.svg"), this);
    // sizeHint reads the renderer, so this must come after its creation. If the file is not valid,
    // a ratio of 4.7 is used: 20 high gives 94 wide.
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("Mebrix"));
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void MebrixLogo::setColor(std::optional<QColor> color)
{
    m_color = std::move(color);
    update();
}

QSize MebrixLogo::sizeHint() const
{
    const QSizeF box = m_renderer->isValid() ? m_renderer->viewBoxF().size() : QSizeF(4.7, 1);
    return QSize(int(std::ceil(m_height * box.width() / box.height())), m_height);
}

void MebrixLogo::paintEvent(QPaintEvent*)
{
    // The mark is drawn once as a mask and then filled with the colour.
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels to stay sharp: 94 × 20 at ratio 2 is 188 × 40. With the ratio set on
    // the image, painting still uses widget coordinates.
    QImage mask(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(dpr);
    mask.fill(Qt::transparent);
    {
        QPainter m(&mask);
        m.setRenderHint(QPainter::Antialiasing);
        m_renderer->render(&m, QRectF(QPointF(0, 0), size()));
        // SourceIn keeps only the alpha of what is already drawn, so the file's own colours do not
        // show.
        m.setCompositionMode(QPainter::CompositionMode_SourceIn);
        m.fillRect(QRectF(QPointF(0, 0), size()), m_color.value_or(theme::colors().text));
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), mask);
}

} // namespace mebrix::widgets
