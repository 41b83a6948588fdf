#pragma once

#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

namespace mebrix::core {

// A picture of the old look laid over the new one and faded out, so a theme change blends over
// 200 ms instead of flashing. Ignores input and assistive technology; deletes itself when done.
class ThemeTransition final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThemeTransition)
public:
    static constexpr int kDurationMs = 200;

    // Takes the picture of `target` now; the fade starts at once.
    explicit ThemeTransition(QWidget* target);

    qreal opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_snapshot;
    qreal m_opacity = 1;
    QVariantAnimation* m_fade;
};

} // namespace mebrix::core
