/*
 * Paints a user's symbol as an emoji centred on a filled circle, both as a free function for other
 * painters and as a fixed-size widget. The widget stores only name and key, and resolves the glyph
 * at each paint.
 */
#include "widgets/mebrix_avatar.h"

#include "theme/current_theme.h"
#include "widgets/avatar_choices.h"
#include "widgets/decorative.h"

#include <QPainter>

namespace mebrix::widgets {

QFont emojiFont(qreal pixelSize)
{
    QFont font;
    font.setFamilies({ QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI Emoji"),
        QStringLiteral("Apple Color Emoji"), QStringLiteral("Montserrat") });
    // Qt rejects pixel sizes of zero or less, so tiny boxes still get 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return font;
}

void paintAvatar(QPainter& painter, const QRectF& box, const QString& glyph)
{
    // Saved and restored so the caller's pen, brush, font and hints survive.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::colors().surfaceRaised);
    painter.drawEllipse(box);
    // Example: a box 40 wide gives 22.4, rounded to a 22 pixel font.
    painter.setFont(emojiFont(0.56 * box.width()));
    // The circle was drawn without a pen, but text needs one to appear.
    painter.setPen(theme::colors().text);
    painter.drawText(box, Qt::AlignCenter, glyph);
    painter.restore();
}

MebrixAvatar::MebrixAvatar(QString name, std::optional<QString> avatarKey, int size, QWidget* parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_key(std::move(avatarKey))
    , m_size(size)
{
    markDecorative(this);
    setFixedSize(size, size);
    // Colours are read while painting, so a repaint is enough to follow a theme change.
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void MebrixAvatar::setName(const QString& name)
{
    m_name = name;
    update();
}

void MebrixAvatar::setAvatarKey(const std::optional<QString>& key)
{
    m_key = key;
    update();
}

QString MebrixAvatar::glyph() const
{
    return avatarGlyph(m_key, m_name);
}

void MebrixAvatar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintAvatar(p, QRectF(0, 0, m_size, m_size), glyph());
}

} // namespace mebrix::widgets
