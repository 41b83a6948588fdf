#pragma once

#include "controls/segmented_toggle_bar.h"
#include "knowledge/project.h"
#include "settings/setting_enums.h"

#include <QPainter>
#include <QWidget>
#include <optional>

namespace mebrix::controls {
class AppButton;
}

namespace mebrix::screens {

// How a meeting's dot looks (size 9): the alert colour while it is recorded live; otherwise, when
// projects are known, the project's colour (or the plain colour without project); else outlined.
struct MeetingDotLook {
    std::optional<knowledge::Project> project;
    bool projectsKnown = false;
    bool live = false;
};
void paintMeetingDot(QPainter& painter, const QPointF& centre, const MeetingDotLook& look, qreal size = 9);
// The summary activity ring around a dot: a faint track and an arc of `phase` (0..1) of it.
void paintSummaryRing(QPainter& painter, const QPointF& centre, qreal phase, qreal dotSize = 9);

// The dot as a widget of its own, with an optional tooltip (the project's name).
class MeetingDot final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingDot)
public:
    explicit MeetingDot(MeetingDotLook look, QWidget* parent = nullptr);
    void setLook(MeetingDotLook look);
    const MeetingDotLook& look() const { return m_look; }
    QSize sizeHint() const override { return { 14, 14 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MeetingDotLook m_look;
};

// "Nach Zeit" / "Letzte Aktivität" / "Nach Projekt": follows and stores the grouping setting. "By
// project" is offered only while projects are available.
class MeetingGroupingToggle final : public controls::SegmentedToggleBar {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingGroupingToggle)
public:
    explicit MeetingGroupingToggle(bool compact, QWidget* parent = nullptr);
    void setProjectsAvailable(bool available);
    bool projectsAvailable() const { return m_projectsAvailable; }

private:
    void refresh();

    bool m_projectsAvailable = false;
};

// Down arrow for newest first, up arrow for oldest first; a click stores the other order.
class MeetingSortButton final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingSortButton)
public:
    explicit MeetingSortButton(bool compact, QWidget* parent = nullptr);
    controls::AppButton* button() const { return m_button; }

private:
    void refresh();

    bool m_compact;
    controls::AppButton* m_button;
};

QString groupingValue(settings::MeetingGrouping grouping);

} // namespace mebrix::screens
