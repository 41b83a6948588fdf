#pragma once

#include "knowledge/project.h"
#include "meetings/meeting.h"
#include "screens/meeting_detail/meeting_detail_screen.h"
#include "screens/projects/project_detail_screen.h"
#include "screens/shell/shell_navigation.h"

#include <QWidget>
#include <functional>

class QLabel;

namespace mebrix::controls {
class AppButton;
}

namespace mebrix::screens {

class MeetingDetailScreen;
class ScreenFrame;

// "This account manages users and rights." with its explanation, and an optional button to the
// administration (the overview offers it, the meetings area does not).
class AdminOnlyNotice final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AdminOnlyNotice)
public:
    explicit AdminOnlyNotice(std::function<void()> goToAdministration = {}, QWidget* parent = nullptr);
    QLabel* headline() const { return m_headline; }
    controls::AppButton* button() const { return m_button; }

private:
    void retranslate();
    QLabel* m_headline;
    QLabel* m_text;
    controls::AppButton* m_button = nullptr;
};

// The areas and details whose content later work fills: each shows its frame (title, subtitle,
// back link) and what it shows while nothing is loaded. They rebuild their texts on a language
// change and read the rights from the scope.
class AreaPage : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AreaPage)
public:
    explicit AreaPage(int maxWidth, QWidget* parent = nullptr);
    ScreenFrame* frame() const { return m_frame; }

protected:
    // Sets the texts (called at start and on every language or rights change).
    virtual void retranslate() = 0;
    void watchChanges();

private:
    ScreenFrame* m_frame;
};

class AdminArea final : public AreaPage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AdminArea)
public:
    AdminArea(std::function<void()> goToSettings, QWidget* parent = nullptr);

protected:
    void retranslate() override;

private:
    std::function<void()> m_goToSettings;
};

// The open meeting over the area: the back link above the meeting screen, which the shell equips
// with its connection, job watch and reactions (`inputs`).
class MeetingDetailPage final : public AreaPage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingDetailPage)
public:
    MeetingDetailPage(MeetingDetailTarget target, std::function<QString()> backLabel,
        std::function<void()> back, MeetingDetailInputs inputs, QWidget* parent = nullptr);
    const MeetingDetailTarget& target() const { return m_target; }
    MeetingDetailScreen* screen() const { return m_screen; }

protected:
    void retranslate() override;

private:
    MeetingDetailTarget m_target;
    MeetingDetailScreen* m_screen = nullptr;
    std::function<QString()> m_backLabel;
    std::function<void()> m_back;
};

// The open project over the area: the back link above the project detail.
class ProjectDetailPage final : public AreaPage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectDetailPage)
public:
    ProjectDetailPage(ProjectDetailTarget target, std::function<QString()> backLabel,
        std::function<void()> back, ProjectDetailInputs inputs, QWidget* parent = nullptr);
    const ProjectDetailTarget& target() const { return m_target; }
    ProjectDetailScreen* screen() const { return m_screen; }

protected:
    void retranslate() override;

private:
    ProjectDetailTarget m_target;
    ProjectDetailScreen* m_screen = nullptr;
    std::function<QString()> m_backLabel;
    std::function<void()> m_back;
};

} // namespace mebrix::screens
