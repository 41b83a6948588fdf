/*
 * Checks blink timing, gaze, face geometry and wave curves against numbers worked out by hand,
 * then checks when the two widgets animate and when they stand still. The motion tests step a
 * seeded FaceMotion by explicit time deltas, so they involve no clock and repeat exactly. The
 * widget tests need a shown window and, for the wave's phase, a running event loop. They steer the
 * widgets through the reduced motion flag of the SystemAppearance singleton, which the whole
 * process shares, so the flag is set back before and after each test.
 */
#include "theme/mebrix_app_theme.h"
#include "theme/system_appearance.h"
#include "widgets/apply_theme.h"
#include "widgets/decorative.h"
#include "widgets/face_motion.h"
#include "widgets/mebrix_face.h"
#include "widgets/mebrix_wave.h"

#include <QAccessible>
#include <QTest>
#include <cmath>

using namespace mebrix;
using namespace mebrix::widgets;

class TestFaceWave : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { theme::SystemAppearance::instance().setReducedMotion(false); }
    void cleanup() { theme::SystemAppearance::instance().setReducedMotion(false); }

    // The two opening rows follow 0.95 × s² × (3 − 2s) with s = 2 − phase. Phase 1.25 gives s =
    // 0.75 and 0.95 × 0.5625 × 1.5 ≈ 0.8016; phase 1.5 gives s = 0.5 and 0.475.
    void blinkCurve_data()
    {
        QTest::addColumn<double>("phase");
        QTest::addColumn<double>("amount");
        QTest::newRow("open") << 0.0 << 0.0;
        QTest::newRow("half way closing") << 0.5 << 0.5;
        QTest::newRow("closed") << 1.0 << 1.0;
        QTest::newRow("half way opening") << 1.5 << 0.95 * 0.5;
        QTest::newRow("just closed side") << 1.25 << 0.95 * 0.75 * 0.75 * (3 - 1.5);
    }

    void blinkCurve()
    {
        QFETCH(double, phase);
        QFETCH(double, amount);
        // Drive a blink from its start: the phase grows by dt / 0.24 per step.
        FaceMotion motion(QRandomGenerator(7));
        const double interval = motion.blinkInterval();
        // Stops 0.01 s before the first blink is due, where the phase must still be exactly 0.
        motion.advance(interval - 0.01, false);
        QCOMPARE(motion.blinkPhase(), 0.0);
        motion.advance(0.02, false); // the blink starts at phase 0.0001 and grows in the same step
        const double startPhase = motion.blinkPhase();
        // The whole step of 0.02 s counts towards the phase, although half of it lies before the
        // due time: 0.0001 + 0.0833 ≈ 0.0834.
        QVERIFY(std::abs(startPhase - (0.0001 + 0.02 / 0.24)) < 1e-12);
        QVERIFY(startPhase > 0);
        if (phase == 0.0) {
            motion.advance(2 * 0.24, false); // passes 2 and returns to 0
            QCOMPARE(motion.blinkPhase(), 0.0);
            QCOMPARE(motion.blinkAmount(), 0.0);
            return;
        }
        // Phase 1.5, for instance, takes (1.5 − 0.0834) × 0.24 ≈ 0.34 s. Every row but 0 must lie
        // above the start phase, or this step would be negative.
        const double remaining = (phase - startPhase) * 0.24;
        motion.advance(remaining, false);
        QVERIFY(std::abs(motion.blinkPhase() - phase) < 1e-9);
        QVERIFY2(std::abs(motion.blinkAmount() - amount) < 1e-6,
            qPrintable(QString::number(motion.blinkAmount())));
    }

    void blinkRecurresWithinThreeToSixSeconds()
    {
        FaceMotion motion(QRandomGenerator(11));
        // Run 60 s in frame-sized steps and note each blink start.
        QList<double> starts;
        double t = 0;
        double previous = 0;
        for (int i = 0; i < 60 * 60; ++i) {
            motion.advance(1.0 / 60, true);
            t += 1.0 / 60;
            // A start is the step on which the phase leaves 0. A blink lasts 2 × 0.24 = 0.48 s,
            // about 29 frames, and is still counted once.
            if (previous == 0 && motion.blinkPhase() > 0)
                starts << t;
            previous = motion.blinkPhase();
        }
        // With a first start by 3.72 s and gaps of up to 6.02 s, ten starts fit into 60 s (3.72 +
        // 9 × 6.02 ≈ 57.9), so nine leaves one to spare. The slack of 0.02 s covers one frame of
        // 0.0167 s.
        QVERIFY(starts.size() >= 9);
        QVERIFY(starts.first() <= 3.7 + 0.02 && starts.first() >= 1.2);
        for (int i = 1; i < starts.size(); ++i) {
            const double gap = starts[i] - starts[i - 1];
            QVERIFY2(gap >= 3 - 0.02 && gap <= 6 + 0.02, qPrintable(QString::number(gap)));
        }
    }

    void livelyGazeWandersAndReturns()
    {
        FaceMotion motion(QRandomGenerator(3));
        bool moved = false;
        bool returned = false;
        double maxX = 0;
        for (int i = 0; i < 60 * 30; ++i) {
            motion.advance(1.0 / 60, true);
            moved = moved || motion.gazeState() == FaceMotion::Gaze::Moving;
            // Counts a fixation only once a movement has been seen, because the gaze may well be
            // fixating before its first move.
            returned = returned || (moved && motion.gazeState() == FaceMotion::Gaze::Fixating);
            maxX = std::max(maxX, std::abs(motion.gaze().x()));
            // The target radius is at most 0.9 × 0.74, vertically squeezed by 0.7.
            QVERIFY(std::abs(motion.gazeTarget().x()) <= 0.9 * 0.74 + 1e-9);
            QVERIFY(std::abs(motion.gazeTarget().y()) <= 0.7 * 0.9 * 0.74 + 1e-9);
            QVERIFY(motion.eyeSizeTarget() >= -100 && motion.eyeSizeTarget() <= 75);
        }
        QVERIFY(moved);
        QVERIFY(returned);
        QVERIFY(maxX > 0.05);
    }

    void stillFaceLooksAhead()
    {
        FaceMotion motion(QRandomGenerator(5));
        for (int i = 0; i < 60 * 20; ++i) {
            // The second argument is what makes the face lively. With false, time still passes,
            // but the gaze gets no new target.
            motion.advance(1.0 / 60, false);
            QCOMPARE(motion.gazeTarget(), QPointF());
            QCOMPARE(motion.gazeState(), FaceMotion::Gaze::Fixating);
        }
        QCOMPARE(motion.gaze(), QPointF());
    }

    void restingGeometry()
    {
        FaceMotion motion(QRandomGenerator(9));
        for (int i = 0; i < 200; ++i)
            motion.advance(0.05, true);
        // Ten lively seconds may have left the gaze off centre or a blink half done, so the exact
        // numbers below hold only if rest() clears all of that.
        motion.rest();
        const FaceGeometry g = FaceGeometry::of(motion);
        // Open eyes (480 high, base 240 × 2) centred at y 350, looking straight ahead.
        QCOMPARE(g.leftEye, QRectF(232, 110, 360, 480));
        // The eyes mirror each other about x = 700: the left one ends at 592 and the right one
        // begins at 808, both 108 away. The smile from 280 to 1120 has the same middle.
        QCOMPARE(g.rightEye, QRectF(808, 110, 360, 480));
        QCOMPARE(g.eyeRadius, 120.0);
        QCOMPARE(QPointF(g.smile.elementAt(0)), QPointF(280, 820));
        QCOMPARE(QPointF(g.smile.elementAt(g.smile.elementCount() - 1)), QPointF(1120, 820));
    }

    void faceTicksOnlyWhileShownAndMotionAllowed()
    {
        MebrixFace face(176, true);
        QCOMPARE(face.size(), QSize(176, 126));
        QVERIFY(!face.isAnimating()); // not shown yet
        face.show();
        QVERIFY(QTest::qWaitForWindowExposed(&face));
        QVERIFY(face.isAnimating());

        // Reaches the shown face without a call on it. The animation has to stop within this call,
        // as no event loop runs before the next check.
        theme::SystemAppearance::instance().setReducedMotion(true);
        QVERIFY(!face.isAnimating());
        const FaceGeometry still = FaceGeometry::of(face.motion());
        QCOMPARE(still.leftEye, QRectF(232, 110, 360, 480));
        QCOMPARE(face.motion().gazeState(), FaceMotion::Gaze::Fixating);

        theme::SystemAppearance::instance().setReducedMotion(false);
        QVERIFY(face.isAnimating());
        face.hide();
        QVERIFY(!face.isAnimating());
    }

    void faceUnderReducedMotionFromTheStart()
    {
        theme::SystemAppearance::instance().setReducedMotion(true);
        // Built after the flag was set, so the face has to read the current value and cannot wait
        // for a change to be announced.
        MebrixFace face(200, true);
        face.show();
        QVERIFY(QTest::qWaitForWindowExposed(&face));
        QVERIFY(!face.isAnimating());
        QCOMPARE(face.motion().blinkAmount(), 0.0);
        QCOMPARE(face.motion().gaze(), QPointF());
    }

    void waveCurves_data()
    {
        QTest::addColumn<int>("component"); // -1: the mean
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("peak"); // distance of the crest from the middle line
        // Amplitude min(0.3 × height, 28).
        QTest::newRow("component 0, 14 high") << 0 << 14.0 << 1.0 * 4.2;
        QTest::newRow("component 2, 14 high") << 2 << 14.0 << 1.08 * 4.2;
        QTest::newRow("component 4, 14 high") << 4 << 14.0 << 0.79 * 4.2;
        QTest::newRow("mean, 14 high") << -1 << 14.0 << 6.57 / 7 * 4.2;
        QTest::newRow("component 0, capped at 28") << 0 << 200.0 << 28.0;
    }

    void waveCurves()
    {
        QFETCH(int, component);
        QFETCH(double, height);
        QFETCH(double, peak);
        // The wavelength is width / 2.4, so the last point (x = width) sits at 4.8π + phase: a
        // phase of −0.3π puts a crest there.
        const double phase = -0.3 * M_PI;
        // Neither width is a multiple of 3, so the last step is shorter. Width 100 gives
        // ceil(33.3) + 1 = 35 points, the last two at 99 and 100.
        for (const double width : { 100.0, 640.0 }) {
            const QPolygonF curve = component < 0
                ? MebrixWave::meanCurve(width, height, phase)
                : MebrixWave::componentCurve(component, width, height, phase);
            QCOMPARE(curve.size(), int(std::ceil(width / 3)) + 1); // every 3 units, and the width itself
            QCOMPARE(curve.first().x(), 0.0);
            QCOMPARE(curve.at(1).x(), 3.0);
            QCOMPARE(curve.last().x(), width);
            // 4.8π − 0.3π = 4.5π, where the sine is 1. Component 0 at height 14 therefore ends at
            // 7 + 4.2 = 11.2.
            QVERIFY2(std::abs(curve.last().y() - (height / 2 + peak)) < 1e-9,
                qPrintable(QString::number(curve.last().y())));
        }
    }

    void waveWithoutWidth() { QVERIFY(MebrixWave::meanCurve(0, 14, 0).isEmpty()); }

    void waveStopsWithReducedMotion()
    {
        MebrixWave wave;
        wave.resize(300, 14);
        wave.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wave));
        QVERIFY(wave.isAnimating());
        // The phase moves with the animation's ticks, which need the event loop, so this has to
        // poll.
        QTRY_VERIFY(wave.phase() > 0);
        theme::SystemAppearance::instance().setReducedMotion(true);
        QVERIFY(!wave.isAnimating());
        QCOMPARE(wave.phase(), 0.0);
        QCOMPARE(wave.height(), 14);
    }

    void decorativeForAssistiveTechnology()
    {
        MebrixFace face(56, false);
        MebrixWave wave;
        // The casts give both pointers one type, without which the braced list has no element type
        // to deduce.
        for (QWidget* w : { static_cast<QWidget*>(&face), static_cast<QWidget*>(&wave) }) {
            QVERIFY(isDecorative(w));
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            QVERIFY(iface);
            QVERIFY(iface->state().invisible);
            QVERIFY(!iface->state().focusable);
            QVERIFY(iface->text(QAccessible::Name).isEmpty());
            QCOMPARE(w->focusPolicy(), Qt::NoFocus);
        }
    }
};

QTEST_MAIN(TestFaceWave)
#include "test_face_wave.moc"
