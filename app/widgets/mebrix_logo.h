#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

class QSvgRenderer;

namespace mebrix::widgets {

// The brand's word mark, drawn from the bundled vector logo in the theme's text colour.
class MebrixLogo final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MebrixLogo)
public:
    explicit MebrixLogo(int height, QWidget* parent = nullptr);

    void setColor(std::optional<QColor> color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer* m_renderer;
    int m_height;
    std::optional<QColor> m_color;
};

} // namespace mebrix::widgets
