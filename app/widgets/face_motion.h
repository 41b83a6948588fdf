#pragma once

#include <QPointF>
#include <QRandomGenerator>

namespace mebrix::widgets {

// The face's motion: blinking, glancing around and breathing eye size. Pure state advanced by
// time steps, so it can be tested without frames.
class FaceMotion {
public:
    enum class Gaze { Fixating, Moving, Returning };

    // Draws the first intervals from `random` (seed it in tests).
    explicit FaceMotion(QRandomGenerator random = QRandomGenerator::securelySeeded());

    // Advances by `dt` seconds (the caller caps it at 0.05).
    void advance(double dt, bool lively);
    // Reduced motion: open eyes looking straight ahead, nothing moving.
    void rest();

    // 0 open .. 1 closed.
    double blinkAmount() const;
    double blinkPhase() const { return m_blinkPhase; }
    QPointF gaze() const { return m_gaze; }
    QPointF gazeTarget() const { return m_gazeTarget; }
    Gaze gazeState() const { return m_gazeState; }
    double eyeSizeOffset() const { return m_eyeSize; }
    double eyeSizeTarget() const { return m_eyeSizeTarget; }
    double blinkInterval() const { return m_blinkInterval; }
    double gazeSpeed() const { return m_gazeSpeed; }

private:
    double uniform(double low, double high);
    void advanceBlink(double dt);
    void advanceGaze(double dt, bool lively);
    void advanceEyeSize(double dt);

    QRandomGenerator m_random;
    double m_blinkTimer = 0;
    double m_blinkInterval = 0;
    double m_blinkPhase = 0;
    Gaze m_gazeState = Gaze::Fixating;
    QPointF m_gaze;
    QPointF m_gazeTarget;
    double m_gazeTimer = 0;
    double m_gazeSpeed = 1;
    double m_eyeSize = 0;
    double m_eyeSizeTarget = 0;
    double m_eyeSizeTimer = 0;
};

} // namespace mebrix::widgets
