#pragma once

#include "screens/overview/soon_tiles.h"

#include <QList>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

class QAbstractButton;
class QVariantAnimation;

namespace mebrix::summary {
class WatchTimer;
}
namespace mebrix::controls {
class AppButton;
}

namespace mebrix::screens {

class CarouselDot;

// The pages of announced features: arrows beside the page view, one dot per page below it.
// Every 8 seconds it moves on by one page, unless there is only one, the desktop asks for reduced
// motion, or somebody has used it (pointer inside, arrow or dot): then it stops for good. Moving
// wraps around in both directions and slides over 420 ms (jumps with reduced motion).
class OverviewCarousel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverviewCarousel)
public:
    // `timer` drives the auto-advance (null: a QTimer); `openKnowledge` is the knowledge tile's
    // action.
    OverviewCarousel(std::unique_ptr<summary::WatchTimer> timer, std::function<void()> openKnowledge,
        QWidget* parent = nullptr);
    ~OverviewCarousel() override;

    int index() const { return m_index; }
    int count() const { return int(m_tiles.size()); }
    bool isStopped() const { return m_stopped; }
    // Whether the auto-advance timer runs now.
    bool isAdvancing() const;
    const QList<CockpitSoonTile*>& tiles() const { return m_tiles; }
    controls::AppButton* previousButton() const { return m_previous; }
    controls::AppButton* nextButton() const { return m_next; }
    QList<QAbstractButton*> dots() const;

    // Moves by `step` pages (wrapping).
    void advance(int step);
    // Shows page `index` (wrapping).
    void showPage(int index);
    // Stops the auto-advance for good.
    void stop();

    static constexpr std::chrono::milliseconds autoAdvanceInterval { 8000 };
    static constexpr int slideMilliseconds = 420;
    static constexpr int pageHeight = 260;

protected:
    void enterEvent(QEnterEvent* event) override;
    // A horizontal swipe on a touchpad (or a tilted wheel) turns the page.
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void evaluateTimer();
    void layoutPages();
    void refreshDots();
    void retranslate();

    std::unique_ptr<summary::WatchTimer> m_timer;
    QList<CockpitSoonTile*> m_tiles;
    QList<CarouselDot*> m_dots;
    QWidget* m_view;
    controls::AppButton* m_previous;
    controls::AppButton* m_next;
    QVariantAnimation* m_slide = nullptr;
    int m_index = 0;
    qreal m_offset = 0; // in pages
    int m_swipe = 0; // horizontal wheel travel not yet turned into a page
    bool m_stopped = false;
};

} // namespace mebrix::screens
