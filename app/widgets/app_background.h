#pragma once

#include <QWidget>

namespace mebrix::widgets {

// The full-window gradient behind every screen, in the theme's background colours. The screen it
// holds keeps a transparent background so the gradient shows through.
class AppBackground final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppBackground)
public:
    explicit AppBackground(QWidget* content = nullptr, QWidget* parent = nullptr);

    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content = nullptr;
};

} // namespace mebrix::widgets
