#pragma once

#include "meetings/meeting.h"
#include "screens/shell/meeting_controls.h"

#include <QAbstractButton>

class QVariantAnimation;

namespace mebrix::screens {

// What the overview says about a recent meeting, in the order the checks are made.
enum class CockpitState { recording, notProcessed, processing, done };

// The first that applies: recording (a recording runs in this app and the meeting records), not
// processed (its processing failed), processing, done.
CockpitState cockpitState(const meetings::Meeting& meeting, bool recordingRunning);
// "Aufnahme läuft" / "recording", … in the active language.
QString cockpitStateLabel(CockpitState state);

// One recent meeting on the overview: the dot, the title on one line, the state on the right.
// Hovering tints it; a click (or Space/Enter) reports clicked().
class CockpitMeetingRow final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CockpitMeetingRow)
public:
    CockpitMeetingRow(
        meetings::Meeting meeting, MeetingDotLook dot, bool recordingRunning, QWidget* parent = nullptr);

    const meetings::Meeting& meeting() const { return m_meeting; }
    const MeetingDotLook& dotLook() const { return m_dot; }
    CockpitState state() const { return m_state; }
    QString stateText() const { return cockpitStateLabel(m_state); }
    QColor stateColor() const;
    // 0 at rest, 1 fully hovered.
    qreal hoverAmount() const { return m_hover; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void hoverTo(qreal target);
    void refreshName();

    meetings::Meeting m_meeting;
    MeetingDotLook m_dot;
    CockpitState m_state;
    qreal m_hover = 0;
    QVariantAnimation* m_hoverAnimation = nullptr;
};

} // namespace mebrix::screens
