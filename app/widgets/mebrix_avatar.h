#pragma once

#include <QWidget>
#include <optional>

namespace mebrix::widgets {

// Paints an avatar disc: the soft surface colour with the glyph centred at 0.56 × its size.
void paintAvatar(QPainter& painter, const QRectF& box, const QString& glyph);
// The font that shows the animal glyphs in colour.
QFont emojiFont(qreal pixelSize);

// A user's avatar: a circle with their animal symbol (chosen, or derived from the name).
// Decorative: the name it stands for is always shown or spoken beside it.
class MebrixAvatar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MebrixAvatar)
public:
    MebrixAvatar(QString name, std::optional<QString> avatarKey, int size, QWidget* parent = nullptr);

    void setName(const QString& name);
    void setAvatarKey(const std::optional<QString>& key);
    QString glyph() const;
    int avatarSize() const { return m_size; }

    QSize sizeHint() const override { return { m_size, m_size }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    std::optional<QString> m_key;
    int m_size;
};

} // namespace mebrix::widgets
