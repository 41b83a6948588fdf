#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QPainter;

namespace mebrix::screens {

// One choice of a tile row: a rounded tile with an optional small picture above its label, framed
// 2 wide in the accent colour while it is the current choice. Checked follows the row's current
// value, never a click by itself; Tab reaches it, Space or Enter chooses it.
class ChoiceTile final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChoiceTile)
public:
    // Paints the picture into the given box (none: a text-only tile).
    using Preview = std::function<void(QPainter&, const QRectF&)>;

    ChoiceTile(QString value, Preview preview, QWidget* parent = nullptr);

    QString value() const { return m_value; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void nextCheckState() override { }

private:
    QString m_value;
    Preview m_preview;
};

// A row of choice tiles of equal width; the choice follows `setCurrent`, a tile only reports that
// it was chosen.
class ChoiceTileRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChoiceTileRow)
public:
    struct Choice {
        QString value;
        QString label;
        ChoiceTile::Preview preview;
    };

    explicit ChoiceTileRow(QWidget* parent = nullptr);

    // Tiles are made anew only when the values change; otherwise the labels are updated in place
    // (so a tile that was just clicked is not destroyed under its own click).
    void setChoices(const QList<Choice>& choices);
    void setCurrent(const QString& value);
    QString current() const { return m_current; }
    QList<ChoiceTile*> tiles() const { return m_tiles; }
    ChoiceTile* tile(const QString& value) const;

Q_SIGNALS:
    void chosen(const QString& value);

private:
    QHBoxLayout* m_layout;
    QList<ChoiceTile*> m_tiles;
    QString m_current;
};

} // namespace mebrix::screens
