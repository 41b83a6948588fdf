/*
 * Keeps a button's busy state in a named QVariantAnimation that is its direct child, so no
 * separate record is needed. setButtonBusy() creates that child, stores the former icon on it and
 * lets its steps redraw the arc; ending the busy state restores the icon and deletes the child.
 * isButtonBusy() just looks for the child, which also exists, unstarted, under reduced motion.
 */
#include "screens/onboarding/busy_indicator.h"

#include "screens/onboarding/onboarding_style.h"
#include "theme/current_theme.h"
#include "theme/system_appearance.h"

#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

namespace mebrix::screens {

namespace {

    const char* const spinnerName = "mebrixBusySpinner";

    QIcon arcIcon(qreal angle, const QColor& color)
    {
        QIcon icon;
        // One pixmap for normal and one for doubled screens: 18 and 36 real pixels, both drawn in
        // the same 18-unit coordinates.
        for (qreal ratio : { 1.0, 2.0 }) {
            QPixmap pixmap(QSize(18, 18) * ratio);
            pixmap.setDevicePixelRatio(ratio);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(theme::withOpacity(color, 0.25), 2.2));
            p.drawEllipse(QRectF(2.5, 2.5, 13, 13));
            p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
            // The minus sign makes the arc turn clockwise: angle 90 gives -1440, which is six
            // o'clock.
            p.drawArc(QRectF(2.5, 2.5, 13, 13), int(-angle * 16), 100 * 16);
            icon.addPixmap(pixmap);
        }
        return icon;
    }

    QColor spinnerColor(const QPushButton* button)
    {
        const theme::MebrixColors& c = theme::colors();
        return button->property("variant").toString() == QStringLiteral("primary") ? c.onAccent : c.accent;
    }

} // namespace

bool isButtonBusy(const QPushButton* button)
{
    return button->findChild<QVariantAnimation*>(QLatin1String(spinnerName), Qt::FindDirectChildrenOnly) != nullptr;
}

void setButtonBusy(QPushButton* button, bool busy)
{
    auto* spinner = button->findChild<QVariantAnimation*>(QLatin1String(spinnerName), Qt::FindDirectChildrenOnly);
    if (!busy) {
        if (spinner) {
            // The icon must be read before the delete, as it lives on the spinner. Deleting at
            // once also ends the steps that would draw over the restored icon.
            const QIcon before = spinner->property("iconBefore").value<QIcon>();
            delete spinner;
            button->setIcon(before);
            refreshButtonIcon(button);
        }
        button->setEnabled(true);
        return;
    }
    button->setEnabled(false);
    // A second busy call stops here; going on would save the arc as the icon to restore.
    if (spinner)
        return;
    spinner = new QVariantAnimation(button);
    spinner->setObjectName(QLatin1String(spinnerName));
    spinner->setProperty("iconBefore", QVariant::fromValue(button->icon()));
    if (button->iconSize().width() < 18)
        button->setIconSize(QSize(18, 18));
    button->setIcon(arcIcon(0, spinnerColor(button)));
    if (theme::reducedMotion())
        return;
    spinner->setStartValue(0.0);
    spinner->setEndValue(360.0);
    spinner->setDuration(900);
    // Loops until the spinner is deleted; 360 degrees looks like 0, so the turn has no visible
    // seam.
    spinner->setLoopCount(-1);
    QObject::connect(spinner, &QVariantAnimation::valueChanged, button,
        [button](const QVariant& angle) { button->setIcon(arcIcon(angle.toReal(), spinnerColor(button))); });
    spinner->start();
}

} // namespace mebrix::screens
