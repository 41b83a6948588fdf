/*
 * Shows the feature tiles as pages side by side in one view and slides between them. Arrows, dots,
 * swipes and the timer all end in showPage, which sets m_index at once and moves m_offset, the
 * position in pages, there by animation or in one jump. layoutPages turns m_offset into tile
 * positions and is the one place that places tiles. User input calls stop() before it turns a
 * page, while the timer's tick calls advance alone and so keeps running.
 */
#include "screens/overview/overview_carousel.h"

#include "controls/app_button.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "screens/overview/overview_icons.h"
#include "summary/watch_clock.h"
#include "theme/current_theme.h"
#include "theme/system_appearance.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace mebrix::screens {

using l10n::L;
using namespace Qt::StringLiterals;

// One 7×7 page dot (in a larger hit area); the current one in the accent colour.
class CarouselDot final : public QAbstractButton {
public:
    explicit CarouselDot(QWidget* parent)
        : QAbstractButton(parent)
    {
        // The focus ring reaches 7.6 from the centre (radius 7 plus half the 1.2 pen), so it fits
        // within the 8.5 available on each side.
        setFixedSize(17, 17);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // The current dot is set through setCurrent only; a checkable button would also toggle
        // itself on a click.
        setCheckable(false);
    }

    void setCurrent(bool current)
    {
        m_current = current;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& c = theme::colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Taken from a QRectF, the centre is (8.5, 8.5); the integer rectangle would give (8, 8)
        // and shift the dot.
        const QPointF centre = QRectF(rect()).center();
        if (hasFocus()) {
            p.setPen(QPen(c.accent, 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(centre, 7, 7);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(m_current ? c.accent : theme::withOpacity(c.textMuted, 0.4));
        p.drawEllipse(centre, 3.5, 3.5);
    }

private:
    bool m_current = false;
};

namespace {

// The real timer: a QTimer on this thread's event loop.
std::unique_ptr<summary::WatchTimer> systemTimer()
{
    return summary::WatchClock::system()->createTimer();
}

} // namespace

// The tiles must exist before the dots, because count() is the number of tiles and retranslate
// reads one tile title for each dot.
OverviewCarousel::OverviewCarousel(
    std::unique_ptr<summary::WatchTimer> timer, std::function<void()> openKnowledge, QWidget* parent)
    : QWidget(parent)
    , m_timer(timer ? std::move(timer) : systemTimer())
    , m_view(new QWidget(this))
    , m_previous(new controls::AppButton(QString(), controls::AppButtonVariant::text, this))
    , m_next(new controls::AppButton(QString(), controls::AppButtonVariant::text, this))
{
    setObjectName(u"overviewCarousel"_s);
    m_view->setObjectName(u"carouselPages"_s);
    m_view->setFixedHeight(pageHeight);
    // The tiles are in no layout, so a resize of the view has to be caught here to place them, the
    // first time included.
    m_view->installEventFilter(this);
    for (const SoonFeature feature : kSoonFeatures) {
        auto* tile = new CockpitSoonTile(
            feature, feature == SoonFeature::knowledge ? openKnowledge : std::function<void()> {}, m_view);
        m_tiles << tile;
    }
    for (QWidget* arrow : { static_cast<QWidget*>(m_previous), static_cast<QWidget*>(m_next) }) {
        auto* button = static_cast<controls::AppButton*>(arrow);
        button->setIconOnly(true);
        button->setFixedSize(36, 36);
    }
    m_previous->setObjectName(u"carouselPrevious"_s);
    m_next->setObjectName(u"carouselNext"_s);
    m_previous->setAction([this] {
        stop();
        advance(-1);
    });
    m_next->setAction([this] {
        stop();
        advance(1);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(m_previous, 0, Qt::AlignVCenter);
    row->addWidget(m_view, 1);
    row->addWidget(m_next, 0, Qt::AlignVCenter);
    layout->addLayout(row);
    auto* dotRow = new QHBoxLayout;
    dotRow->setSpacing(0);
    dotRow->addStretch(1);
    for (int i = 0; i < count(); ++i) {
        auto* dot = new CarouselDot(this);
        dot->setObjectName(u"carouselDot%1"_s.arg(i));
        connect(dot, &QAbstractButton::clicked, this, [this, i] {
            stop();
            showPage(i);
        });
        dotRow->addWidget(dot);
        m_dots << dot;
    }
    dotRow->addStretch(1);
    layout->addLayout(dotRow);

    connect(&theme::SystemAppearance::instance(), &theme::SystemAppearance::reducedMotionChanged, this,
        &OverviewCarousel::evaluateTimer);
    // The tiles connected to this signal in their own constructors, so they are called first and
    // their titles are already in the new language when the dots read them.
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &OverviewCarousel::retranslate);
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this,
        &OverviewCarousel::retranslate);
    retranslate();
    refreshDots();
    evaluateTimer();
}

OverviewCarousel::~OverviewCarousel()
{
    // The timer's callback captures this, so it is stopped before the members are destroyed.
    m_timer->stop();
}

QList<QAbstractButton*> OverviewCarousel::dots() const
{
    QList<QAbstractButton*> list;
    for (CarouselDot* dot : m_dots)
        list << dot;
    return list;
}

bool OverviewCarousel::isAdvancing() const
{
    return m_timer->isActive();
}

void OverviewCarousel::retranslate()
{
    // The colour is baked into the icons, which is why a theme change runs this method too.
    const QColor color = theme::colors().text;
    m_previous->setLabel(L::pick(u"Vorheriges Thema"_s, u"Previous feature"_s));
    m_previous->setLeadingIcon(overviewIcon(OverviewIcon::previous, color, 20));
    m_next->setLabel(L::pick(u"Nächstes Thema"_s, u"Next feature"_s));
    m_next->setLeadingIcon(overviewIcon(OverviewIcon::next, color, 20));
    for (int i = 0; i < m_dots.size(); ++i) {
        m_dots[i]->setAccessibleName(L::pick(u"Seite %1 von %2: %3"_s, u"Page %1 of %2: %3"_s)
                                         .arg(i + 1)
                                         .arg(count())
                                         .arg(m_tiles[i]->title()));
        // Tooltips may be read as rich text, so the title is escaped.
        m_dots[i]->setToolTip(m_tiles[i]->title().toHtmlEscaped());
    }
}

// Can be called at any time: a running timer is left alone and keeps its current interval. When
// reduced motion is switched off again the timer restarts, unless stop() was called before.
void OverviewCarousel::evaluateTimer()
{
    const bool run = count() > 1 && !theme::reducedMotion() && !m_stopped;
    if (run && !m_timer->isActive())
        m_timer->start(autoAdvanceInterval, [this] { advance(1); });
    else if (!run)
        m_timer->stop();
}

void OverviewCarousel::stop()
{
    m_stopped = true;
    evaluateTimer();
}

void OverviewCarousel::advance(int step)
{
    showPage(m_index + step);
}

void OverviewCarousel::showPage(int index)
{
    if (count() == 0)
        return;
    // The remainder of a negative number is negative in C++, hence the added count. With 6 pages,
    // index -1 gives -1, then 5, the last page; index 6 gives 0.
    const int target = ((index % count()) + count()) % count();
    m_index = target;
    refreshDots();
    // A slide still under way is dropped and the new one starts from the m_offset it had reached,
    // so quick clicks cause no jump.
    if (m_slide) {
        m_slide->stop();
        m_slide->deleteLater();
        m_slide = nullptr;
    }
    if (theme::reducedMotion() || !isVisible()) {
        m_offset = target;
        layoutPages();
        return;
    }
    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(slideMilliseconds);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    // Wrapping slides back over the pages between: from the last of 6 pages to the first, the
    // offset runs from 5 down to 0.
    m_slide->setStartValue(m_offset);
    m_slide->setEndValue(qreal(target));
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_offset = value.toReal();
        layoutPages();
    });
    m_slide->start();
}

void OverviewCarousel::refreshDots()
{
    for (int i = 0; i < m_dots.size(); ++i)
        m_dots[i]->setCurrent(i == m_index);
}

void OverviewCarousel::layoutPages()
{
    const int width = m_view->width();
    for (int i = 0; i < m_tiles.size(); ++i) {
        // With a width of 800 and an offset of 0.25, tile 0 is at -200 and tile 1 at 600, both
        // partly in view; tile 2 is at 1400 and gets hidden.
        const int x = qRound((i - m_offset) * width);
        m_tiles[i]->setGeometry(x, 0, width, m_view->height());
        // Pages out of sight take no input (nor keyboard focus).
        m_tiles[i]->setVisible(x > -width && x < width);
    }
}

void OverviewCarousel::enterEvent(QEnterEvent* event)
{
    // The first time the pointer comes in, the carousel is the reader's.
    stop();
    QWidget::enterEvent(event);
}

void OverviewCarousel::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    if (qAbs(delta.x()) <= qAbs(delta.y())) {
        QWidget::wheelEvent(event); // vertical: the page scrolls
        return;
    }
    event->accept();
    stop();
    // One notch (120) or one swipe's worth turns one page; negative x is a swipe to the left.
    m_swipe += delta.x();
    // Small touchpad steps add up: three of 40 turn one page. Travel beyond 120 is dropped, so a
    // single delta of 300 also turns just one page.
    if (qAbs(m_swipe) >= 120) {
        advance(m_swipe < 0 ? 1 : -1);
        m_swipe = 0;
    }
}

bool OverviewCarousel::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed, then passed on, so the view still handles its own resize.
    if (watched == m_view && event->type() == QEvent::Resize)
        layoutPages();
    return QWidget::eventFilter(watched, event);
}

} // namespace mebrix::screens
