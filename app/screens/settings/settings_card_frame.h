#pragma once

#include <QFrame>

class QVBoxLayout;

namespace mebrix::screens {

// The look of a settings card: a rounded outline in the theme's border colour on a faintly raised
// surface, with the card's content in `body()`.
class SettingsCardFrame : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsCardFrame)
public:
    explicit SettingsCardFrame(QWidget* parent = nullptr);
    QVBoxLayout* body() const { return m_body; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_body;
};

} // namespace mebrix::screens
