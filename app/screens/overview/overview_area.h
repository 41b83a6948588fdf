#pragma once

#include "meetings/meeting.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace mebrix::controls {
class AppButton;
}
namespace mebrix::lists {
class SharedMeetingList;
class SharedProjectList;
} // namespace mebrix::lists
namespace mebrix::summary {
class WatchTimer;
}
namespace mebrix::widgets {
class MebrixAvatar;
class MebrixFace;
} // namespace mebrix::widgets

namespace mebrix::screens {

class AdminOnlyNotice;
class CockpitMeetingRow;
class ErrorCard;
class OverviewCarousel;
class ScreenFrame;

// The address the knowledge tile opens: fixed when the app is built, never taken from a device.
QUrl makerProductPage();

struct OverviewInputs {
    // Shown when the signed-in identity has no shown name.
    QString fallbackName;
    // The shell's lists; the overview shows their newest five meetings and the total.
    lists::SharedMeetingList* meetings = nullptr;
    lists::SharedProjectList* projects = nullptr;
    std::function<void()> goToRecording;
    std::function<void()> newRecording;
    std::function<void(const meetings::Meeting&, const QList<meetings::Meeting>&)> openMeeting;
    std::function<void()> allRecordings;
    // May be absent: then the administrator notice has no button.
    std::function<void()> goToAdministration;
    // The carousel's auto-advance timer (null: a QTimer).
    std::function<std::unique_ptr<summary::WatchTimer>()> carouselTimer;
};

// The landing page: a greeting, then for a pure administrator a short explanation, for everybody
// else the cockpit (the face, the running recording, the recently active meetings, and the
// announced features).
class OverviewArea final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverviewArea)
public:
    enum class Recent { nothing, empty, meetings, error };

    explicit OverviewArea(OverviewInputs inputs, QWidget* parent = nullptr);

    void setRecordingRunning(bool running);
    bool isRecordingRunning() const { return m_recordingRunning; }

    // What the recent section shows now.
    Recent recent() const { return m_recent; }
    // The meetings shown, in their order (processing first).
    const QList<meetings::Meeting>& shownMeetings() const { return m_shown; }
    qint64 total() const { return m_total; }

    QLabel* greeting() const { return m_greeting; }
    QLabel* greetingSubtitle() const { return m_subtitle; }
    widgets::MebrixAvatar* avatar() const { return m_avatar; }
    AdminOnlyNotice* adminNotice() const { return m_notice; }
    QWidget* cockpit() const { return m_cockpit; }
    widgets::MebrixFace* face() const { return m_face; }
    // Null unless a recording runs.
    QWidget* recordingCard() const { return m_recordingCard; }
    controls::AppButton* goToRecordingButton() const { return m_goToRecording; }
    // Null unless the empty state shows.
    QWidget* emptyCard() const { return m_emptyCard; }
    controls::AppButton* newRecordingButton() const { return m_newRecording; }
    controls::AppButton* allRecordingsButton() const { return m_allRecordings; }
    QList<CockpitMeetingRow*> rows() const { return m_rows; }
    ErrorCard* errorCard() const { return m_errorCard; }
    OverviewCarousel* carousel() const { return m_carousel; }

private:
    void dataChanged();
    void rebuild();
    void retranslate();
    void orderTabs();
    QLabel* heading(QWidget* parent);

    OverviewInputs m_inputs;
    QPointer<lists::SharedMeetingList> m_meetingList;
    QPointer<lists::SharedProjectList> m_projectList;
    bool m_recordingRunning = false;

    // What was last loaded: kept through failed loads.
    std::optional<QList<meetings::Meeting>> m_meetings;
    qint64 m_total = 0;
    QList<meetings::Meeting> m_shown;
    Recent m_recent = Recent::nothing;

    ScreenFrame* m_frame;
    widgets::MebrixAvatar* m_avatar;
    QLabel* m_greeting;
    QLabel* m_subtitle;
    AdminOnlyNotice* m_notice;
    QScrollArea* m_scroll;
    QWidget* m_cockpit;
    widgets::MebrixFace* m_face;
    QVBoxLayout* m_liveHolder;
    QWidget* m_live = nullptr;
    QLabel* m_soonHeading;
    OverviewCarousel* m_carousel;

    QWidget* m_recordingCard = nullptr;
    QLabel* m_recordingLabel = nullptr;
    controls::AppButton* m_goToRecording = nullptr;
    QWidget* m_emptyCard = nullptr;
    controls::AppButton* m_newRecording = nullptr;
    controls::AppButton* m_allRecordings = nullptr;
    QList<CockpitMeetingRow*> m_rows;
    ErrorCard* m_errorCard = nullptr;
};

} // namespace mebrix::screens
