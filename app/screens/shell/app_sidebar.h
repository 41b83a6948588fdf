#pragma once

#include "meetings/meeting.h"
#include "screens/shell/shell_navigation.h"

#include <QAbstractButton>
#include <QIcon>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace mebrix::controls {
class AppButton;
}
namespace mebrix::widgets {
class MebrixAvatar;
}
namespace mebrix::lists {
class SharedMeetingList;
class SharedProjectList;
} // namespace mebrix::lists

namespace mebrix::screens {

class SidebarMeetings;
enum class ShellIcon;

// A navigation entry of the sidebar: icon and label, highlighted while selected.
class NavItem final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NavItem)
public:
    NavItem(ShellIcon icon, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ShellIcon m_icon;
    bool m_selected = false;
};

// The 8-pixel grip on the sidebar's right edge.
class SidebarResizeHandle final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarResizeHandle)
public:
    explicit SidebarResizeHandle(QWidget* parent = nullptr);

Q_SIGNALS:
    void dragged(int dx);
    void released();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool m_dragging = false;
    int m_lastX = 0;
};

// The shell's sidebar: brand, "New recording", navigation, the meeting list and the footer with
// "Show all", the connection dot, the user and the settings button. Resizable between 240 and 480
// pixels; the width is stored when a drag ends.
class AppSidebar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppSidebar)
public:
    struct Actions {
        std::function<void(ShellArea)> go;
        std::function<void(const meetings::Meeting&, const QList<meetings::Meeting>&)> openMeeting;
    };

    static constexpr int minWidth = 240;
    static constexpr int maxWidth = 480;

    AppSidebar(QString deviceName, QString signedInName, lists::SharedMeetingList* meetings,
        lists::SharedProjectList* projects, Actions actions, QWidget* parent = nullptr);

    // Navigation state and rights, from the shell.
    void setNavigation(ShellArea area, const ShellDetail& detail);
    void refreshRights();

    int sidebarWidth() const { return m_width; }
    void setSidebarWidth(int width);

    // What "New recording" does; while a recording connects, records or stops the button is off
    // and says why.
    void setNewRecordingAction(std::function<void()> action);
    void setRecordingBusy(bool busy);
    bool isRecordingBusy() const { return m_recordingBusy; }
    controls::AppButton* newRecordingButton() const { return m_newRecording; }
    NavItem* overviewItem() const { return m_overview; }
    NavItem* projectsItem() const { return m_projects; }
    NavItem* showAllItem() const { return m_showAll; }
    controls::AppButton* settingsButton() const { return m_settings; }
    SidebarMeetings* meetingList() const { return m_meetings; }
    QLabel* userLabel() const { return m_user; }
    QWidget* statusDot() const { return m_dot; }
    SidebarResizeHandle* resizeHandle() const { return m_handle; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();
    void refreshNewRecording();

    QString m_deviceName;
    QString m_signedInName;
    Actions m_actions;
    int m_width;
    double m_dragWidth = 0;
    ShellArea m_area = ShellArea::overview;
    bool m_detailOpen = false;

    controls::AppButton* m_newRecording;
    std::function<void()> m_newRecordingAction;
    bool m_recordingBusy = false;
    NavItem* m_overview;
    NavItem* m_projects;
    SidebarMeetings* m_meetings;
    NavItem* m_showAll;
    QWidget* m_dot;
    widgets::MebrixAvatar* m_avatar;
    QLabel* m_user;
    controls::AppButton* m_settings;
    SidebarResizeHandle* m_handle;
};

} // namespace mebrix::screens
