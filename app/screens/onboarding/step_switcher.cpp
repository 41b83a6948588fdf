/*
 * Swaps step bodies inside one layout with a fade out followed by a fade in. Both halves share the
 * single animation m_fade, and m_fadingOut tells its finished handler which half has ended.
 * showPage records the wish in m_target, while m_current changes at the swap in the middle. The
 * opacity effect belongs to the page it is set on, and m_effect merely watches it.
 */
#include "screens/onboarding/step_switcher.h"

#include "controls/motion.h"

#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace mebrix::screens {

StepSwitcher::StepSwitcher(QWidget* parent)
    : QWidget(parent)
    , m_stack(new QVBoxLayout(this))
    , m_fade(new QVariantAnimation(this))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Replacing or clearing a page's effect deletes it, which also empties this QPointer, so a
        // late value finds nothing to change.
        if (m_effect)
            m_effect->setOpacity(value.toReal());
    });
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        if (m_fadingOut)
            fadeOutDone();
        else
            finishFadeIn();
    });
}

void StepSwitcher::addPage(QWidget* page)
{
    // showPage adds its page on each call, so a page already in the layout must pass through
    // untouched. The page must not be null, as it is used right below.
    if (m_stack->indexOf(page) >= 0)
        return;
    // Hidden pages take no room: the switcher is as tall as the page it shows.
    page->setParent(this);
    page->hide();
    m_stack->addWidget(page);
}

QWidget* StepSwitcher::currentPage() const
{
    return m_current;
}

void StepSwitcher::setCurrent(QWidget* page)
{
    if (m_current == page)
        return;
    // The old page is hidden before the new one is shown, so the layout does not make room for
    // both at once.
    if (m_current)
        m_current->hide();
    m_current = page;
    if (page)
        page->show();
}

bool StepSwitcher::isSwitching() const
{
    return m_fade->state() == QAbstractAnimation::Running || m_target != m_current;
}

void StepSwitcher::showPage(QWidget* page)
{
    addPage(page);
    m_target = page;
    if (m_fadingOut)
        return; // the running fade-out continues with the newest page
    if (page == m_current) {
        return;
    }
    QWidget* leaving = m_current;
    if (!leaving || !isVisible()) {
        finishFadeIn();
        setCurrent(page);
        Q_EMIT pageShown(page);
        return;
    }
    // Fade the leaving body out; a fade-in still running starts from where it is.
    finishFadeIn();
    m_effect = new QGraphicsOpacityEffect(leaving);
    leaving->setGraphicsEffect(m_effect);
    // Set before the start, because the finished handler reads it. When startAnimation returns
    // false, the next step is called directly instead.
    m_fadingOut = true;
    if (!controls::startAnimation(*m_fade, 1.0, 0.0, fadeMs))
        fadeOutDone();
}

void StepSwitcher::fadeOutDone()
{
    m_fadingOut = false;
    // The leaving page may have been deleted during the fade, hence the check.
    if (QWidget* leaving = m_current)
        leaving->setGraphicsEffect(nullptr);
    m_effect = nullptr;
    QWidget* page = m_target;
    if (!page)
        return;
    // The effect is at 0 before the page becomes visible, so it does not flash at full opacity.
    // The page may be the one that was leaving: for A, then B, then A again during the fade-out, A
    // fades back in.
    m_effect = new QGraphicsOpacityEffect(page);
    m_effect->setOpacity(0.0);
    page->setGraphicsEffect(m_effect);
    setCurrent(page);
    Q_EMIT pageShown(page);
    if (!controls::startAnimation(*m_fade, 0.0, 1.0, fadeMs, QEasingCurve::OutCubic))
        finishFadeIn();
}

void StepSwitcher::finishFadeIn()
{
    // Stopping midway does not emit finished, so this does not call itself through the handler.
    m_fade->stop();
    if (QWidget* shown = m_current)
        shown->setGraphicsEffect(nullptr);
    m_effect = nullptr;
}

} // namespace mebrix::screens
