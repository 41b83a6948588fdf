#pragma once

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>
#include <optional>

namespace mebrix::widgets {

// One choice of the picker: a 44-across circle with the glyph; a 2-wide accent frame when current.
class AvatarChoiceButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AvatarChoiceButton)
public:
    AvatarChoiceButton(const QString& key, QWidget* parent = nullptr);

    QString key() const { return m_key; }
    void retranslate();
    QSize sizeHint() const override { return { 44, 44 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_key;
};

// The row of animal symbols to choose from. Every choice is a button named by its label, reachable
// by Tab and chosen with Space or Enter.
class MebrixAvatarPicker final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MebrixAvatarPicker)
public:
    // `offered` empty: all twelve; otherwise the offered ones that are in the list, in its order.
    explicit MebrixAvatarPicker(
        std::optional<QString> current = {}, const QStringList& offered = {}, QWidget* parent = nullptr);

    std::optional<QString> current() const { return m_current; }
    void setCurrent(const std::optional<QString>& key);
    QStringList keys() const;
    AvatarChoiceButton* button(const QString& key) const;

Q_SIGNALS:
    // The user chose `key` (a click, Space or Enter on a choice).
    void chosen(const QString& key);

private:
    std::optional<QString> m_current;
    QList<AvatarChoiceButton*> m_buttons;
};

} // namespace mebrix::widgets
