/*
 * Checks that reduced motion and dark mode, once fixed by the environment, survive a refresh, and
 * that setReducedMotion still changes the value and signals only real changes. Both tests share
 * the one instance, so state carries over from one to the next.
 */
#include "theme/system_appearance.h"

#include <QSignalSpy>
#include <QTest>

using namespace mebrix::theme;

// Runs with MEBRIX_REDUCED_MOTION=1 and MEBRIX_SYSTEM_DARK=1 in the environment.
class TestSystemAppearance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void environmentFixesTheAnswers()
    {
        SystemAppearance& appearance = SystemAppearance::instance();
        QVERIFY(appearance.reducedMotionFixed());
        QVERIFY(appearance.darkFixed());
        QVERIFY(reducedMotion());
        QVERIFY(appearance.dark());
        // Asking the desktop again does not override what the environment fixed.
        QSignalSpy motion(&appearance, &SystemAppearance::reducedMotionChanged);
        QSignalSpy dark(&appearance, &SystemAppearance::darkChanged);
        appearance.refresh();
        // Lets the event loop run once, so that a change posted by refresh would reach the spies
        // before they are counted.
        QTest::qWait(0);
        QCOMPARE(motion.size(), 0);
        QCOMPARE(dark.size(), 0);
    }

    void changesAreAnnouncedOnce()
    {
        SystemAppearance& appearance = SystemAppearance::instance();
        QSignalSpy motion(&appearance, &SystemAppearance::reducedMotionChanged);
        appearance.setReducedMotion(false);
        appearance.setReducedMotion(false);
        QCOMPARE(motion.size(), 1);
        QCOMPARE(motion.first().first().toBool(), false);
        QVERIFY(!reducedMotion());
        // Counts as a second change and also puts the shared instance back to the value the
        // environment gave it.
        appearance.setReducedMotion(true);
        QCOMPARE(motion.size(), 2);
    }
};

QTEST_MAIN(TestSystemAppearance)
#include "test_system_appearance.moc"
