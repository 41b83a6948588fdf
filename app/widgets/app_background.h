#pragma once

#include "theme/mebrix_theme.h"

#include <QImage>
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

    // The background for `size` device pixels in `theme`.
    static QImage render(QSize size, const theme::MebrixTheme& theme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content = nullptr;
    QImage m_cache;
    theme::MebrixTheme m_cacheTheme;
};

} // namespace mebrix::widgets
