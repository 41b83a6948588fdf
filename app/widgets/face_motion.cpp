/*
 * Animates a face's blink, gaze and eye size from time steps in seconds. Each advance runs three
 * independent parts, which share only the random generator; the gaze and eye size ease towards
 * targets that timers redraw, while the blink runs through a phase.
 */
#include "widgets/face_motion.h"

#include <QLineF>
#include <cmath>
#include <numbers>

namespace mebrix::widgets {

namespace {
double smoothstep(double x)
{
    // Maps 0..1 onto 0..1 with zero slope at both ends, so lids start and stop softly.
    return x * x * (3 - 2 * x);
}
} // namespace

FaceMotion::FaceMotion(QRandomGenerator random)
    : m_random(random)
{
    m_blinkInterval = uniform(1.2, 3.7);
    m_gazeTimer = uniform(2, 6);
    m_gazeSpeed = 1;
    m_eyeSizeTimer = uniform(1, 3);
}

double FaceMotion::uniform(double low, double high)
{
    return low + m_random.generateDouble() * (high - low);
}

void FaceMotion::advance(double dt, bool lively)
{
    advanceBlink(dt);
    advanceGaze(dt, lively);
    advanceEyeSize(dt);
}

void FaceMotion::rest()
{
    m_blinkPhase = 0;
    m_blinkTimer = 0;
    m_gazeState = Gaze::Fixating;
    m_gaze = {};
    m_gazeTarget = {};
    m_eyeSize = 0;
    m_eyeSizeTarget = 0;
}

double FaceMotion::blinkAmount() const
{
    const double p = m_blinkPhase;
    if (p <= 0)
        return 0;
    if (p <= 1)
        return smoothstep(p);
    // Phase 0..1 closes the lids and 1..2 opens them again. Example: phase 1.5 gives q = 0.5 and
    // 0.95 * 0.5 = 0.475.
    const double q = 2 - p;
    return 0.95 * smoothstep(q);
}

void FaceMotion::advanceBlink(double dt)
{
    m_blinkTimer += dt;
    if (m_blinkTimer >= m_blinkInterval) {
        m_blinkTimer = 0;
        m_blinkInterval = uniform(3, 6);
        // Any phase above 0 means a blink is running; this tiny value starts one.
        m_blinkPhase = 0.0001;
    }
    if (m_blinkPhase > 0) {
        // One phase unit lasts 0.24 s, so a whole blink takes about 0.48 s. That is shorter than
        // the smallest interval, so blinks do not overlap.
        m_blinkPhase += dt / 0.24;
        if (m_blinkPhase >= 2)
            m_blinkPhase = 0;
    }
}

void FaceMotion::advanceGaze(double dt, bool lively)
{
    if (lively) {
        m_gazeTimer -= dt;
        if (m_gazeTimer <= 0) {
            switch (m_gazeState) {
            case Gaze::Fixating: {
                const double theta = uniform(0, 2 * std::numbers::pi);
                const double r = uniform(0.4, 0.9) * 0.74;
                m_gazeState = Gaze::Moving;
                // The radius lies between 0.296 and 0.666; the factor 0.7 flattens the circle, so
                // glances go further sideways than up or down.
                m_gazeTarget = QPointF(r * std::cos(theta), 0.7 * r * std::sin(theta));
                m_gazeSpeed = uniform(0.8, 1.5);
                m_gazeTimer = 0.3;
                break;
            }
            case Gaze::Moving:
                // Arrival is checked every 0.3 s. The easing only approaches its target, so being
                // near counts as having arrived.
                if (QLineF(m_gaze, m_gazeTarget).length() < 0.15) {
                    m_gazeState = Gaze::Returning;
                    m_gazeTarget = {};
                    m_gazeSpeed = uniform(0.6, 1.0);
                }
                m_gazeTimer = 0.3;
                break;
            case Gaze::Returning:
                if (QLineF(QPointF(), m_gaze).length() < 0.1) {
                    m_gazeState = Gaze::Fixating;
                    m_gazeTimer = uniform(2, 6);
                } else {
                    m_gazeTimer = 0.3;
                }
                break;
            }
        }
    } else if (m_gazeState != Gaze::Fixating || !m_gazeTarget.isNull() || m_gazeSpeed != 1) {
        // A still face looks ahead; the timer is drawn once, not on every frame.
        m_gazeState = Gaze::Fixating;
        // m_gaze itself is kept, so the eyes glide back to the centre instead of jumping.
        m_gazeTarget = {};
        m_gazeSpeed = 1;
        m_gazeTimer = uniform(2, 6);
    }
    // The exponential makes the easing independent of the frame rate: two steps of 0.01 s move the
    // gaze as far as one of 0.02 s.
    const double follow = 1 - std::exp(-0.96 * m_gazeSpeed * dt);
    m_gaze += (m_gazeTarget - m_gaze) * follow;
}

void FaceMotion::advanceEyeSize(double dt)
{
    m_eyeSizeTimer -= dt;
    if (m_eyeSizeTimer <= 0) {
        // About one draw in four picks a new size offset; the others return to the normal size.
        m_eyeSizeTarget = m_random.generateDouble() < 0.25 ? uniform(-100, 75) : 0;
        m_eyeSizeTimer = uniform(1, 3);
    }
    m_eyeSize += (m_eyeSizeTarget - m_eyeSize) * (1 - std::exp(-3 * dt));
}

} // namespace mebrix::widgets
