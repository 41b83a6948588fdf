#pragma once

#include "grouping/meeting_group.h"
#include "meetings/meeting.h"
#include "screens/shell/meeting_controls.h"

#include <QAbstractButton>
#include <functional>

class QAbstractAnimation;

namespace mebrix::summary {
class JobWatch;
}

namespace mebrix::screens {

// One meeting in a list, drawn by itself: the dot, the title and the creation time. The sidebar's
// rows wrap the title over up to two lines and tint on hover; the meetings area's cards keep it on
// one line and end in a chevron. Clicking (or Space/Enter) reports clicked().
class MeetingRow final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingRow)
public:
    enum class Kind { sidebar, card };

    MeetingRow(meetings::Meeting meeting, MeetingDotLook dot, Kind kind, QWidget* parent = nullptr);

    const meetings::Meeting& meeting() const { return m_meeting; }
    const MeetingDotLook& dotLook() const { return m_dot; }
    // The meeting open in the shell: highlighted, without action.
    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }
    // The dot's tooltip (the project's name), shown when hovering the dot.
    void setDotTooltip(const QString& text) { m_dotTip = text; }
    // While the appliance summarises this meeting: an animated ring around the dot.
    void setSummaryBusy(bool busy);
    bool isSummaryBusy() const { return m_summaryBusy; }
    QString timeText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF dotRect() const;
    QString titleLines(int width, int* lineCount) const;
    void refreshName();

    meetings::Meeting m_meeting;
    MeetingDotLook m_dot;
    Kind m_kind;
    bool m_current = false;
    QString m_dotTip;
    bool m_summaryBusy = false;
    qreal m_ringPhase = 0.5;
    QAbstractAnimation* m_ring = nullptr;
};

// Sets every row's ring from the watch (no watch: no rings).
void showSummaryRings(const QList<MeetingRow*>& rows, const summary::JobWatch* watch);
// A list loaded its meetings: hands their processing flags to the shell's job watch and, from
// now on, keeps the list's rings in step with it. `rows` gives the list's current rows.
void followJobWatch(
    QWidget* list, const QList<meetings::Meeting>& meetings, const std::function<QList<MeetingRow*>()>& rows);

// The header of a group in the meetings area: an arrow (turned while collapsed), the label, the
// number of meetings and a rule. A click collapses or expands the group.
class GroupHeader final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GroupHeader)
public:
    GroupHeader(QString label, int count, bool collapsed, QWidget* parent = nullptr);
    bool isCollapsed() const { return m_collapsed; }
    // The group was just collapsed or expanded: the arrow turns from where it stood (120 ms).
    void turnArrowFromOtherState();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_label;
    int m_count;
    bool m_collapsed;
    qreal m_arrowAngle;
};

// "Heute" / "Today", … , a project's name, or "Ohne Projekt" / "No project".
QString meetingGroupLabel(const grouping::MeetingGroup& group);

} // namespace mebrix::screens
