// The overview against the appliance emulator's demo data over real TLS: when the empty state
// shows, the recent list (five, processing first, state labels, project dots), the recording card,
// the carousel's paging and auto-advance on an injected timer, names and Tab order in both
// languages, the one link, and screenshots for people to look at.
#include "support/accessible_controls.h"
#include "support/emulator.h"

#include "controls/app_button.h"
#include "l10n/active_language.h"
#include "lists/shared_meeting_list.h"
#include "lists/shared_project_list.h"
#include "screens/common/error_card.h"
#include "screens/overview/cockpit_meeting_row.h"
#include "screens/overview/overview_area.h"
#include "screens/overview/overview_carousel.h"
#include "screens/overview/soon_tiles.h"
#include "settings/setting_enums.h"
#include "status/reachability.h"
#include "summary/watch_clock.h"
#include "theme/current_theme.h"
#include "theme/mebrix_theme.h"
#include "theme/system_appearance.h"
#include "widgets/apply_theme.h"

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEnterEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

using namespace mebrix;
using namespace mebrix::screens;
using namespace Qt::StringLiterals;
using mebrix::testing::AccessibleControl;
using mebrix::testing::collectControls;
using mebrix::testing::Emulator;

namespace {

// The carousel's timer, fired by the test instead of waiting 8 seconds: a stand-in for the QTimer
// the carousel uses in the app (same interface the job watch's tests use).
class ManualTimer final : public summary::WatchTimer {
public:
    // Only stores the tick and does not call it, as a real timer would also wait one interval
    // first. A second start replaces the interval and the tick.
    void start(std::chrono::milliseconds interval, std::function<void()> tick) override
    {
        m_interval = interval;
        m_tick = std::move(tick);
        m_active = true;
    }
    // The tick is kept but fire() ignores it while inactive, so a test can fire after a stop and
    // see that nothing moves.
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    // One period passes.
    void fire()
    {
        if (m_active && m_tick)
            m_tick();
    }
    std::chrono::milliseconds interval() const { return m_interval; }

private:
    bool m_active = false;
    std::chrono::milliseconds m_interval { 0 };
    std::function<void()> m_tick;
};

// Entries in extra replace the defaults, because insert() overwrites an existing key: with status
// "processing" in extra the default "completed" is gone. Meetings share one creation time unless
// extra changes it, so the order a test sees comes from its array and not from dates.
QJsonObject meetingJson(const QString& id, const QString& title, const QJsonObject& extra = {})
{
    QJsonObject meeting { { u"id"_s, id }, { u"title"_s, title }, { u"status"_s, u"completed"_s },
        { u"created_at"_s, u"2026-03-14T09:00:00Z"_s } };
    for (auto it = extra.begin(); it != extra.end(); ++it)
        meeting.insert(it.key(), it.value());
    return meeting;
}

// Records the addresses handed to the desktop (QDesktopServices' handler for https).
class UrlCatcher final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls this by its name through the meta-object system, so it has to stay a
    // slot taking a QUrl and keep the name passed to setUrlHandler().
    void open(const QUrl& url) { opened << url; }
};

} // namespace

// Drives the real overview widget with two real lists that load from the emulator, while the outer
// effects are replaced: navigation callbacks write into m_actions and the carousel gets a
// ManualTimer. A test usually sets a one-time answer for the sessions path, then calls open(),
// which builds the fixture and by default loads both lists, and finally reads the widgets.
// Language, reduced motion and theme are process-wide, so init() restores the first two before
// each test and the screenshots restore the theme themselves.
class TestOverview : public QObject {
    Q_OBJECT

    std::unique_ptr<Emulator> m_emulator;
    // Not owned: the pointer is taken when the carousel asks for its timer and is valid only while
    // that test's Fixture lives. init() sets it to null so that no test sees the previous one.
    ManualTimer* m_timer = nullptr;
    // The callbacks append here in the order they are called, so one comparison checks which
    // action ran, how often and in what order.
    QList<QString> m_actions;

    transport::PinnedConnection connection()
    {
        return { u"127.0.0.1"_s, m_emulator->port(), m_emulator->name(), m_emulator->fingerprint(),
            m_emulator->tokenFor(u"anna.schmidt"_s) };
    }

    // Members are destroyed in reverse order, so the area goes first, while the lists it holds raw
    // pointers to still exist. Keep area last.
    struct Fixture {
        std::unique_ptr<lists::SharedMeetingList> meetings;
        std::unique_ptr<lists::SharedProjectList> projects;
        std::unique_ptr<OverviewArea> area;
    };

    // With load set to false no list is asked to reload here, which leaves the state before the
    // first answer open to inspection. With the default the loading happens inside this call, so a
    // prepared answer has to be in place before it.
    Fixture open(bool load = true)
    {
        Fixture f;
        f.meetings = std::make_unique<lists::SharedMeetingList>(connection());
        f.projects = std::make_unique<lists::SharedProjectList>(connection());
        OverviewInputs inputs;
        inputs.fallbackName = u"anna.schmidt"_s;
        inputs.meetings = f.meetings.get();
        inputs.projects = f.projects.get();
        // The callbacks capture the test object and not the local fixture, so they stay valid
        // after the fixture is returned to the caller.
        inputs.goToRecording = [this] { m_actions << u"goToRecording"_s; };
        inputs.newRecording = [this] { m_actions << u"newRecording"_s; };
        inputs.openMeeting = [this](const meetings::Meeting& meeting, const QList<meetings::Meeting>&) {
            m_actions << u"open:"_s + meeting.id;
        };
        inputs.allRecordings = [this] { m_actions << u"allRecordings"_s; };
        inputs.carouselTimer = [this] {
            auto timer = std::make_unique<ManualTimer>();
            // The raw pointer is kept before ownership leaves with the return value; afterwards
            // the test has no other way to reach the timer.
            m_timer = timer.get();
            return timer;
        };
        f.area = std::make_unique<OverviewArea>(std::move(inputs));
        // The width matters: tilesInTheirOrderWithTheirFooters() expects the wide tile layout at
        // this size. The area must also be shown, because isVisible() is false for children of a
        // hidden window.
        f.area->resize(1000, 900);
        f.area->show();
        if (load)
            loadBoth(f);
        return f;
    }

    // Both lists once; waits for both answers.
    void loadBoth(Fixture& f)
    {
        QSignalSpy meetingsDone(f.meetings.get(), &lists::SharedMeetingList::loadingStarted);
        f.meetings->reload();
        f.projects->reload();
        // The macro keeps the event loop running while it waits, which the network answers need.
        // On a timeout it records the failure and returns from this helper only; the calling test
        // goes on to its next line.
        QTRY_VERIFY_WITH_TIMEOUT(!f.meetings->isLoading() && !f.projects->isLoading(), 15000);
    }

    void answerSessionsOnce(const QJsonObject& json)
    {
        // count 1 makes the prepared answer serve a single request. Later loads get the emulator's
        // own content again, unless the test prepares another answer.
        m_emulator->addFault({ { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/sessions"_s } } },
            { u"count"_s, 1 }, { u"respond"_s, QJsonObject { { u"status"_s, 200 }, { u"json"_s, json } } } });
    }

    void failSessionsOnce()
    {
        // A 500 with an empty object gives the failure no text from the device, so an error title
        // has to come from the app.
        m_emulator->addFault(
            { { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/sessions"_s } } }, { u"count"_s, 1 },
                { u"respond"_s, QJsonObject { { u"status"_s, 500 }, { u"json"_s, QJsonObject {} } } } });
    }

    QString firstProjectId()
    {
        const QJsonArray projects = m_emulator->control("GET", u"/content"_s).body[u"projects"_s].toArray();
        // Picks the first project in which the user is member or lead. Someone missing from
        // members yields an empty role and the project is passed over; the caller checks for an
        // empty result.
        for (const QJsonValue& project : projects) {
            const QString role = project[u"members"_s][u"anna.schmidt"_s].toString();
            if (role == "member"_L1 || role == "lead"_L1)
                return project[u"id"_s].toString();
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_emulator = std::make_unique<Emulator>();
        QVERIFY2(m_emulator->start(), qPrintable(m_emulator->error()));
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
    }

    void init()
    {
        // This is the emulator's own reset(). The similar call in cleanupTestCase() uses a dot and
        // is the unique_ptr's, which destroys the emulator.
        m_emulator->reset();
        m_emulator->control("POST", u"/content/reset"_s, QJsonObject {});
        m_emulator->clearRecords();
        status::Reachability::instance().resetForTesting();
        // Reduced motion is the starting point, so the carousel stands still in tests about other
        // things. Those that need it moving switch this off, before open() where the start
        // matters.
        theme::SystemAppearance::instance().setReducedMotion(true);
        // Several tests end in English, and a failed check leaves a test before it could switch
        // back, so the German texts expected elsewhere depend on this line.
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
        m_actions.clear();
        m_timer = nullptr;
    }

    void cleanupTestCase() { m_emulator.reset(); }

    void emptyStateOnlyAfterASuccessfulTotalOfZero_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<OverviewArea::Recent>("expected");
        // Nothing loaded yet is not "nothing there".
        QTest::newRow("first load fails") << u"fail"_s << QString() << OverviewArea::Recent::error;
        // Only a total of 0 counts as empty. The next row also lists no meetings but reports a
        // total of 3, and must show nothing instead of inviting the user to a first recording.
        QTest::newRow("total 0") << u"empty"_s << QString() << OverviewArea::Recent::empty;
        QTest::newRow("no meetings listed, total 3")
            << u"hidden"_s << QString() << OverviewArea::Recent::nothing;
        QTest::newRow("meetings") << u"demo"_s << QString() << OverviewArea::Recent::meetings;
        // A failure after a good answer keeps what was on show, here the meetings and in the next
        // row the empty state. Only a failure with no earlier answer shows the error, and a later
        // success replaces it, as the last row checks.
        QTest::newRow("meetings, then a failure") << u"demo"_s << u"fail"_s << OverviewArea::Recent::meetings;
        QTest::newRow("total 0, then a failure") << u"empty"_s << u"fail"_s << OverviewArea::Recent::empty;
        QTest::newRow("failure, then total 0") << u"fail"_s << u"empty"_s << OverviewArea::Recent::empty;
    }

    void emptyStateOnlyAfterASuccessfulTotalOfZero()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(OverviewArea::Recent, expected);
        // "demo" matches none of the branches, so no fault is added and the emulator answers with
        // its own content.
        const auto prepare = [this](const QString& answer) {
            if (answer == "fail"_L1)
                failSessionsOnce();
            else if (answer == "empty"_L1)
                answerSessionsOnce({ { u"sessions"_s, QJsonArray {} }, { u"total"_s, 0 } });
            else if (answer == "hidden"_L1)
                answerSessionsOnce({ { u"sessions"_s, QJsonArray {} }, { u"total"_s, 3 } });
        };
        // The prepared answer waits unused through open(false), which loads nothing, and is
        // consumed by loadBoth(). That leaves room to check the state before the first answer.
        prepare(first);
        Fixture f = open(false);
        QCOMPARE(f.area->recent(), OverviewArea::Recent::nothing);
        QVERIFY(!f.area->emptyCard());
        loadBoth(f);
        if (!second.isEmpty()) {
            // Prepared only after the first load has used up its answer, so the two cannot be
            // mixed up.
            prepare(second);
            loadBoth(f);
        }
        QCOMPARE(f.area->recent(), expected);
        // Card and rows are tied to the state in both directions: the card exists exactly in the
        // empty state, and there are rows exactly in the meetings state.
        QCOMPARE(bool(f.area->emptyCard()), expected == OverviewArea::Recent::empty);
        QCOMPARE(f.area->rows().isEmpty(), expected != OverviewArea::Recent::meetings);
        if (expected == OverviewArea::Recent::empty) {
            QCOMPARE(f.area->newRecordingButton()->label(), u"Neue Aufnahme"_s);
            f.area->newRecordingButton()->click();
            QCOMPARE(m_actions, QList<QString> { u"newRecording"_s });
        }
        if (expected == OverviewArea::Recent::error) {
            // The failure in words, with a retry that loads again.
            QVERIFY(f.area->errorCard());
            QVERIFY(!f.area->errorCard()->title().isEmpty());
        }
    }

    void recentShowsTheFiveNewestProcessingFirst()
    {
        QJsonArray sessions;
        for (int i = 1; i <= 7; ++i) {
            QJsonObject extra;
            // m4 lies inside the first five and m6 outside. The list is cut to m1 to m5 first, and
            // only then does m4 move to the front, with the others keeping their order. Sorting
            // before the cut would bring m6 in and push m5 out.
            if (i == 4 || i == 6)
                extra = { { u"status"_s, u"processing"_s }, { u"processing"_s, true } };
            sessions.append(meetingJson(u"m%1"_s.arg(i), u"Meeting %1"_s.arg(i), extra));
        }
        answerSessionsOnce({ { u"sessions"_s, sessions }, { u"total"_s, 42 } });
        Fixture f = open();
        QCOMPARE(f.area->recent(), OverviewArea::Recent::meetings);
        QStringList ids;
        for (const meetings::Meeting& meeting : f.area->shownMeetings())
            ids << meeting.id;
        // Five of the device's order; m6 is the sixth, so it is not among them.
        QCOMPARE(ids, (QStringList { u"m4"_s, u"m1"_s, u"m2"_s, u"m3"_s, u"m5"_s }));
        // The total is the device's figure of 42, neither the 7 meetings sent nor the 5 shown.
        QCOMPARE(f.area->total(), 42);
        QCOMPARE(f.area->rows().size(), 5);
        QCOMPARE(f.area->rows().first()->stateText(), u"wird verarbeitet"_s);
        QCOMPARE(f.area->rows().at(1)->stateText(), u"fertig"_s);
        // A click opens that meeting; "All recordings" goes to the meetings area.
        QTest::mouseClick(f.area->rows().at(2), Qt::LeftButton);
        f.area->allRecordingsButton()->click();
        // The third row is m2, because m4 has moved ahead of m1. The actions must also come in the
        // order of the clicks.
        QCOMPARE(m_actions, (QList<QString> { u"open:m2"_s, u"allRecordings"_s }));
    }

    void projectDotsOnlyForKnownProjects()
    {
        // The id has to be a real one from the emulator, since the project list is loaded from
        // there and only a loaded project can lend its colour to a dot.
        const QString project = firstProjectId();
        QVERIFY(!project.isEmpty());
        // Titles are device text: markup in them stays text.
        answerSessionsOnce(
            { { u"sessions"_s,
                  QJsonArray { meetingJson(u"known"_s, u"<b>Bekannt</b>"_s, { { u"project_id"_s, project } }),
                      meetingJson(u"unknown"_s, u"Unbekannt"_s, { { u"project_id"_s, u"prj-gone"_s } }),
                      meetingJson(u"none"_s, u"Ohne"_s) } },
                { u"total"_s, 3 } });
        Fixture f = open();
        QCOMPARE(f.area->rows().size(), 3);
        CockpitMeetingRow* known = f.area->rows().at(0);
        CockpitMeetingRow* unknown = f.area->rows().at(1);
        CockpitMeetingRow* none = f.area->rows().at(2);
        // projectsKnown tells a missing match from a project list that has not arrived: it is true
        // for the unknown id as well, though that row finds no project.
        QVERIFY(known->dotLook().projectsKnown);
        QVERIFY(known->dotLook().project);
        QCOMPARE(known->dotLook().project->id, project);
        // An id that matches no loaded project: a dot without project colour.
        QVERIFY(unknown->dotLook().projectsKnown);
        QVERIFY(!unknown->dotLook().project);
        QVERIFY(!none->dotLook().project);
        // Qt shows a tooltip as rich text if it looks like markup, so the title is escaped there.
        // The accessible name is plain text and keeps the title as it is; escaping it would make a
        // screen reader read the entities aloud.
        QCOMPARE(known->toolTip(), u"&lt;b&gt;Bekannt&lt;/b&gt;"_s);
        QCOMPARE(QAccessible::queryAccessibleInterface(known)->text(QAccessible::Name),
            u"<b>Bekannt</b>, fertig"_s);
    }

    void stateLabelsInTheirOrder_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<bool>("processing");
        QTest::addColumn<bool>("recordingRunning");
        QTest::addColumn<CockpitState>("expected");
        QTest::addColumn<QString>("de");
        QTest::addColumn<QString>("en");
        // The rows fix an order of precedence: a recording running here, then a failed stage, then
        // processing, then done. The fourth column says whether this app is recording, which the
        // device's status alone cannot tell.
        QTest::newRow("recording here") << u"recording"_s << QString() << false << true
                                        << CockpitState::recording << u"Aufnahme läuft"_s << u"recording"_s;
        QTest::newRow("recording beats failed")
            << u"recording"_s << u"failed"_s << true << true << CockpitState::recording << u"Aufnahme läuft"_s
            << u"recording"_s;
        // The status says recording, but no recording runs here. That falls through the other
        // cases too and ends as done.
        QTest::newRow("recording elsewhere") << u"recording"_s << QString() << false << false
                                             << CockpitState::done << u"fertig"_s << u"done"_s;
        QTest::newRow("failed beats processing")
            << u"processing"_s << u"failed"_s << true << false << CockpitState::notProcessed
            << u"nicht verarbeitet"_s << u"not processed"_s;
        // recordingRunning is true, yet the meeting's own status is not recording, so a recording
        // of something else does not change this row.
        QTest::newRow("processing") << u"processing"_s << u"transcribing"_s << true << true
                                    << CockpitState::processing << u"wird verarbeitet"_s << u"processing"_s;
        QTest::newRow("done") << u"completed"_s << QString() << false << false << CockpitState::done
                              << u"fertig"_s << u"done"_s;
    }

    void stateLabelsInTheirOrder()
    {
        QFETCH(QString, status);
        QFETCH(QString, stage);
        QFETCH(bool, processing);
        QFETCH(bool, recordingRunning);
        QFETCH(CockpitState, expected);
        QFETCH(QString, de);
        QFETCH(QString, en);
        QJsonObject json
            = meetingJson(u"m"_s, u"Titel"_s, { { u"status"_s, status }, { u"processing"_s, processing } });
        // An empty stage leaves the key out altogether, so those rows test a meeting without
        // processing_stage and not one with empty text.
        if (!stage.isEmpty())
            json.insert(u"processing_stage"_s, stage);
        const auto meeting = meetings::Meeting::tryFrom(json);
        QVERIFY(meeting);
        QCOMPARE(cockpitState(*meeting, recordingRunning), expected);
        CockpitMeetingRow row(*meeting, {}, recordingRunning);
        QCOMPARE(row.stateText(), de);
        // The row already exists when the language changes, so its text and accessible name must
        // follow without the row being built again.
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::english);
        QCOMPARE(row.stateText(), en);
        QCOMPARE(QAccessible::queryAccessibleInterface(&row)->text(QAccessible::Name), u"Titel, "_s + en);
        // The colour follows the same order: alert, alert, accent, muted.
        const QColor colour = row.stateColor();
        const auto& colors = theme::colors();
        // Recording and not processed share the error colour and form the last branch; processing
        // has the accent and done the muted text colour.
        QCOMPARE(colour,
            expected == CockpitState::processing ? colors.accent
                : expected == CockpitState::done ? colors.textMuted
                                                 : colors.error);
    }

    void recordingCardWhileARecordingRuns()
    {
        answerSessionsOnce(
            { { u"sessions"_s,
                  QJsonArray { meetingJson(u"live"_s, u"Jetzt"_s, { { u"status"_s, u"recording"_s } }),
                      meetingJson(u"old"_s, u"Vorher"_s) } },
                { u"total"_s, 2 } });
        Fixture f = open();
        // The device reports a meeting as recording, but the card depends only on
        // setRecordingRunning(). Until that is called there is no card, and the row reads as done.
        QVERIFY(!f.area->recordingCard());
        QCOMPARE(f.area->rows().first()->stateText(), u"fertig"_s);
        f.area->setRecordingRunning(true);
        QVERIFY(f.area->recordingCard());
        QVERIFY(f.area->recordingCard()->isVisible());
        QCOMPARE(f.area->goToRecordingButton()->label(), u"Zur Aufnahme"_s);
        // Rows are fetched again after the switch, without another load: the flag alone changes
        // the label and makes the dot live.
        QCOMPARE(f.area->rows().first()->stateText(), u"Aufnahme läuft"_s);
        QVERIFY(f.area->rows().first()->dotLook().live);
        f.area->goToRecordingButton()->click();
        QCOMPARE(m_actions, QList<QString> { u"goToRecording"_s });
        f.area->setRecordingRunning(false);
        // The switch works both ways: when the recording ends the card is gone, not just hidden.
        QVERIFY(!f.area->recordingCard());
    }

    void carouselPagesWrapBothWays()
    {
        // The carousel needs no list data, so the test skips loading.
        Fixture f = open(false);
        OverviewCarousel* carousel = f.area->carousel();
        QCOMPARE(carousel->count(), 6);
        QCOMPARE(carousel->index(), 0);
        // The left arrow on the first page shows the last one, the right arrow there the first.
        carousel->previousButton()->click();
        QCOMPARE(carousel->index(), 5);
        QCOMPARE(carousel->tiles().at(5)->title(), u"Kalender verbinden"_s);
        carousel->nextButton()->click();
        QCOMPARE(carousel->index(), 0);
        // Steps beyond a full round wrap too, also backwards: from 5 the right arrow led to 0, and
        // 0 - 7 = -7 is one page before the first after a full round, so 5. Then 5 + 13 = 18,
        // three full rounds of 6, gives 0.
        carousel->advance(-7);
        QCOMPARE(carousel->index(), 5);
        carousel->advance(13);
        QCOMPARE(carousel->index(), 0);
        // A dot jumps to its page.
        carousel->dots().at(3)->click();
        QCOMPARE(carousel->index(), 3);
        // Only the page on show is visible.
        for (int i = 0; i < carousel->count(); ++i)
            QCOMPARE(carousel->tiles().at(i)->isVisible(), i == 3);
    }

    void carouselAdvancesOnItsOwnUntilUsed()
    {
        // Set before open(), so the carousel is already allowed to move when it is built and
        // starts its timer by itself.
        theme::SystemAppearance::instance().setReducedMotion(false);
        Fixture f = open(false);
        OverviewCarousel* carousel = f.area->carousel();
        QVERIFY(m_timer);
        QVERIFY(carousel->isAdvancing());
        QCOMPARE(m_timer->interval(), std::chrono::milliseconds(8000));
        // The six ticks lead to 1, 2, 3, 4, 5 and back to 0. The extra tick after the loop reaches
        // 1 and shows that the carousel goes on after a full round.
        for (int i = 1; i <= 6; ++i) {
            m_timer->fire();
            QCOMPARE(carousel->index(), i % 6);
        }
        m_timer->fire();
        QCOMPARE(carousel->index(), 1);

        // The pointer comes in: stopped for good, also after it leaves.
        const QPointF inside(10, 10);
        // The event is made by hand and sent directly, so the test does not depend on where the
        // real pointer is.
        QEnterEvent enter(inside, inside, carousel->mapToGlobal(inside));
        QApplication::sendEvent(carousel, &enter);
        QVERIFY(carousel->isStopped());
        QVERIFY(!m_timer->isActive());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(carousel, &leave);
        // After the stop this tick must have no effect; the index stays at the 1 reached before
        // the pointer came in.
        m_timer->fire();
        QCOMPARE(carousel->index(), 1);
        // A change of the display settings does not wake it.
        theme::SystemAppearance::instance().setReducedMotion(true);
        theme::SystemAppearance::instance().setReducedMotion(false);
        // For a carousel nobody has used, the same switch starts the timer, as
        // noAutoAdvanceWithReducedMotion() shows. Here the earlier stop has to win.
        QVERIFY(!m_timer->isActive());
    }

    void carouselStopsWhenAnArrowOrDotIsUsed_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("left arrow") << u"previous"_s;
        QTest::newRow("right arrow") << u"next"_s;
        QTest::newRow("dot") << u"dot"_s;
    }

    void carouselStopsWhenAnArrowOrDotIsUsed()
    {
        QFETCH(QString, control);
        theme::SystemAppearance::instance().setReducedMotion(false);
        Fixture f = open(false);
        OverviewCarousel* carousel = f.area->carousel();
        // Checked first, because otherwise a timer that had not been started would let the checks
        // at the end pass.
        QVERIFY(m_timer->isActive());
        if (control == "previous"_L1)
            carousel->previousButton()->click();
        else if (control == "next"_L1)
            carousel->nextButton()->click();
        else
            carousel->dots().at(2)->click();
        QVERIFY(carousel->isStopped());
        QVERIFY(!m_timer->isActive());
    }

    void aSwipeTurnsThePage()
    {
        theme::SystemAppearance::instance().setReducedMotion(false);
        Fixture f = open(false);
        OverviewCarousel* carousel = f.area->carousel();
        // The movement goes into the angle delta, with the pixel delta left empty. Qt counts the
        // angle in eighths of a degree, and 120 is one notch of a usual mouse wheel. sendEvent()
        // delivers at once, so the index can be read right after each swipe.
        const auto swipe = [carousel](QPoint delta) {
            const QPointF at(carousel->width() / 2.0, 100);
            QWheelEvent wheel(at, carousel->mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
            QApplication::sendEvent(carousel, &wheel);
        };
        // Up and down belong to the page around it.
        swipe(QPoint(0, -120));
        QCOMPARE(carousel->index(), 0);
        // A vertical scroll also must not count as use of the carousel, or scrolling the page
        // would end the automatic advance.
        QVERIFY(!carousel->isStopped());
        // Half a swipe is not yet a page; the rest of it is.
        swipe(QPoint(-60, 0));
        QCOMPARE(carousel->index(), 0);
        swipe(QPoint(-60, 0));
        // The two halves add up: -60 and -60 make -120, and a negative horizontal delta leads
        // forward.
        QCOMPARE(carousel->index(), 1);
        QVERIFY(carousel->isStopped());
        QVERIFY(!m_timer->isActive());
        // Twice the distance in a single event still turns one page: from 1 back to 0. Two pages
        // would have ended on 5, which only the next swipe reaches by wrapping.
        swipe(QPoint(240, 0));
        QCOMPARE(carousel->index(), 0);
        swipe(QPoint(120, 0));
        QCOMPARE(carousel->index(), 5);
    }

    void noAutoAdvanceWithReducedMotion()
    {
        // Reduced motion from the start: the timer never runs.
        Fixture f = open(false);
        // The timer is created even with reduced motion; it is just not started, so it is ready if
        // the setting changes later.
        QVERIFY(m_timer);
        QVERIFY(!m_timer->isActive());
        QVERIFY(!f.area->carousel()->isAdvancing());
        // Motion allowed again: it runs; asked to reduce it while running: it stops.
        theme::SystemAppearance::instance().setReducedMotion(false);
        QVERIFY(m_timer->isActive());
        theme::SystemAppearance::instance().setReducedMotion(true);
        QVERIFY(!m_timer->isActive());
        QCOMPARE(f.area->carousel()->index(), 0);
    }

    void tilesInTheirOrderWithTheirFooters()
    {
        Fixture f = open(false);
        // The list is a copy, but its pointers lead to the carousel's own tiles, so the language
        // switch further down shows in them.
        const QList<CockpitSoonTile*> tiles = f.area->carousel()->tiles();
        QStringList titles;
        for (CockpitSoonTile* tile : tiles)
            titles << tile->title();
        QCOMPARE(titles,
            (QStringList { u"Frag Mebrix über alle deine Gespräche"_s, u"Wissen"_s, u"Eigenes Branding"_s,
                u"Kommentare"_s, u"Anmeldung mit dem Firmenkonto"_s, u"Kalender verbinden"_s }));
        for (CockpitSoonTile* tile : tiles) {
            // Only the knowledge tile can be clicked, and its footer names the website; the other
            // tiles say they are in progress. Tying both checks to isClickable() keeps footer and
            // behaviour together.
            QCOMPARE(tile->isClickable(), tile->feature() == SoonFeature::knowledge);
            QCOMPARE(tile->footerText(),
                tile->isClickable() ? u"Mehr erfahren: Live-Demo auf der Website"_s : u"in Arbeit"_s);
        }
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::english);
        QCOMPARE(tiles.at(1)->footerText(), u"Learn more: live demo on the website"_s);
        QCOMPARE(tiles.at(0)->footerText(), u"in progress"_s);
        QCOMPARE(tiles.at(4)->title(), u"Sign in with your company account"_s);
        // At 1000 wide the text sits beside the preview.
        f.area->carousel()->showPage(1);
        // The width is checked against the tile's own threshold first, so a failure tells a tile
        // that is too narrow from one that picked the wrong layout.
        QVERIFY(tiles.at(1)->width() >= CockpitSoonTile::wideFrom);
        QVERIFY(tiles.at(1)->isWide());
    }

    void theLinkOpensTheBuiltInAddress()
    {
        UrlCatcher catcher;
        // While this is set, https addresses go to the catcher and no browser opens during the
        // test.
        QDesktopServices::setUrlHandler(u"https"_s, &catcher, "open");
        Fixture f = open();
        OverviewCarousel* carousel = f.area->carousel();
        // The tile is on page 1 and hidden until then, and the mouse click further down needs a
        // visible widget.
        carousel->showPage(1);
        CockpitSoonTile* knowledge = carousel->tiles().at(1);
        QVERIFY(knowledge->link());
        knowledge->link()->click();
        QCOMPARE(catcher.opened.size(), 1);
        // The expected address comes from the app's own function, so this checks that the link
        // uses it without repeating the address here.
        QCOMPARE(catcher.opened.first(), makerProductPage());
        QVERIFY(makerProductPage().isValid());
        QCOMPARE(makerProductPage().scheme(), u"https"_s);
        // The whole tile is the same link.
        QTest::mouseClick(knowledge, Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(catcher.opened.size(), 2);
        // Other tiles are not links.
        carousel->showPage(0);
        QTest::mouseClick(carousel->tiles().at(0), Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(catcher.opened.size(), 2);
        // The handler is global and the catcher is local to this test, so it is taken out before
        // the catcher goes away.
        QDesktopServices::unsetUrlHandler(u"https"_s);
    }

    void controlsAreNamedAndTabbedInReadingOrder_data()
    {
        QTest::addColumn<settings::AppLanguage>("language");
        QTest::addColumn<QString>("previous");
        QTest::newRow("de") << settings::AppLanguage::german << u"Vorheriges Thema"_s;
        QTest::newRow("en") << settings::AppLanguage::english << u"Previous feature"_s;
    }

    void controlsAreNamedAndTabbedInReadingOrder()
    {
        QFETCH(settings::AppLanguage, language);
        QFETCH(QString, previous);
        l10n::ActiveLanguage::instance().setSetting(language);
        Fixture f = open();
        f.area->setRecordingRunning(true);
        // The demo meetings must be on show, since their rows are part of the Tab order checked
        // below.
        QCOMPARE(f.area->recent(), OverviewArea::Recent::meetings);
        QCOMPARE(QAccessible::queryAccessibleInterface(f.area->carousel()->previousButton())
                     ->text(QAccessible::Name),
            previous);

        QList<AccessibleControl> controls;
        collectControls(QAccessible::queryAccessibleInterface(f.area.get()), controls);
        // Without a lower bound, a walk that found no controls would pass the name check below
        // without checking anything.
        QVERIFY(controls.size() > 10);
        for (const AccessibleControl& control : controls)
            QVERIFY2(!control.name.trimmed().isEmpty(),
                qPrintable(u"no name: "_s + QString::fromLatin1(control.object->metaObject()->className())
                    + u' ' + control.object->objectName()));

        // Reading order from top to bottom: the recording card's button, all recordings, the
        // meeting rows, both arrows, then the dots. Page 0 is on show and its tile has no link, so
        // nothing comes between the arrows yet.
        QList<QWidget*> expected { f.area->goToRecordingButton(), f.area->allRecordingsButton() };
        for (CockpitMeetingRow* row : f.area->rows())
            expected << row;
        expected << f.area->carousel()->previousButton() << f.area->carousel()->nextButton();
        for (QAbstractButton* dot : f.area->carousel()->dots())
            expected << dot;

        // Qt gives keyboard focus only within the active window, so without this and the wait
        // below focusWidget() would not follow the Tab keys.
        QApplication::setActiveWindow(f.area.get());
        QVERIFY(QTest::qWaitForWindowActive(f.area.get()));
        expected.first()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), expected.first());
        QList<QWidget*> visited;
        // The focused widget is noted before Tab is sent, so the first entry is the starting
        // button. The last Tab moves past the final dot, and where it lands is not checked.
        for (int i = 0; i < expected.size(); ++i) {
            QWidget* focused = QApplication::focusWidget();
            visited << focused;
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(focused);
            QVERIFY(face && !face->text(QAccessible::Name).trimmed().isEmpty());
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        QCOMPARE(visited, expected);
        // On the knowledge page its link joins, between the arrows.
        f.area->carousel()->showPage(1);
        // Showing the page does not place the focus where the test needs it, so it is set on the
        // left arrow; from there two Tabs must pass the link and reach the right arrow.
        f.area->carousel()->previousButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.area->carousel()->previousButton(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.area->carousel()->tiles().at(1)->link());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.area->carousel()->nextButton());
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
    }

    void greetingUsesTheFallbackName()
    {
        Fixture f = open(false);
        QCOMPARE(f.area->greeting()->text(), u"Willkommen, anna.schmidt"_s);
        QCOMPARE(f.area->greetingSubtitle()->text(), u"Ihr Gerät ist bereit."_s);
        // The name comes from outside the app, so the label must not interpret markup in it.
        QCOMPARE(f.area->greeting()->textFormat(), Qt::PlainText);
        // The widgets exist already; greeting and subtitle must change with the language without
        // the area being built again.
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::english);
        QCOMPARE(f.area->greeting()->text(), u"Welcome, anna.schmidt"_s);
        QCOMPARE(f.area->greetingSubtitle()->text(), u"Your device is ready."_s);
    }

    // Pictures of the overview for people to look at, written beside the test binary.
    void screenshots()
    {
        // Needed before the first picture, so the bundled fonts are available when the text is
        // drawn.
        widgets::registerBundledFonts();
        const QString dir = QDir(QString::fromLatin1(QT_TESTCASE_BUILDDIR)).filePath(u"screenshots"_s);
        // Creates missing parent folders too and succeeds if the folder is there already, so
        // repeated runs write over the same pictures.
        QDir().mkpath(dir);
        for (const QString& kind : { u"empty"_s, u"meetings"_s, u"recording"_s }) {
            // Only this kind needs a prepared answer; the other two show the emulator's demo
            // meetings. It must come before open(), which loads at once.
            if (kind == "empty"_L1)
                answerSessionsOnce({ { u"sessions"_s, QJsonArray {} }, { u"total"_s, 0 } });
            Fixture f = open();
            f.area->resize(1040, 900);
            if (kind == "recording"_L1)
                f.area->setRecordingRunning(true);
            // Two languages in two looks give four pictures for each of the three kinds, twelve in
            // all, taken from one fixture per kind.
            for (const auto& [language, tag] : { std::pair { settings::AppLanguage::german, u"de"_s },
                     std::pair { settings::AppLanguage::english, u"en"_s } }) {
                l10n::ActiveLanguage::instance().setSetting(language);
                for (const bool dark : { false, true }) {
                    theme::MebrixTheme look;
                    look.dark = dark;
                    look.colors = dark ? theme::MebrixColors::dark() : theme::MebrixColors::light();
                    widgets::applyApplicationTheme(look);
                    // Runs the event loop for a moment, so that layout and style changes still
                    // waiting there are done before the picture is taken.
                    QTest::qWait(50);
                    // For the empty state in German and dark this gives
                    // overview-empty-de-dark.png. Each combination has its own name, so no picture
                    // replaces another from the same run.
                    const QString file
                        = u"%1/overview-%2-%3-%4.png"_s.arg(dir, kind, tag, dark ? u"dark"_s : u"light"_s);
                    // The test fails only if a picture cannot be written, naming the path; what it
                    // shows is left to the people looking at it.
                    QVERIFY2(f.area->grab().save(file), qPrintable(file));
                }
            }
        }
        // Every tile with its preview: German light, English dark.
        Fixture f = open(false);
        f.area->resize(1040, 900);
        OverviewCarousel* carousel = f.area->carousel();
        for (const auto& [language, dark] : { std::pair { settings::AppLanguage::german, false },
                 std::pair { settings::AppLanguage::english, true } }) {
            l10n::ActiveLanguage::instance().setSetting(language);
            theme::MebrixTheme look;
            look.dark = dark;
            look.colors = dark ? theme::MebrixColors::dark() : theme::MebrixColors::light();
            widgets::applyApplicationTheme(look);
            // Each page has to be shown before it is grabbed, since only the current tile is
            // visible. With 6 tiles in two looks this writes 12 pictures, numbered from 0.
            for (int i = 0; i < carousel->count(); ++i) {
                carousel->showPage(i);
                QTest::qWait(20);
                const QString file
                    = u"%1/overview-tile%2-%3.png"_s.arg(dir).arg(i).arg(dark ? u"en-dark"_s : u"de-light"_s);
                QVERIFY2(carousel->grab().save(file), qPrintable(file));
            }
        }
        // Language and theme apply to the whole process. init() sets the language again but not
        // the theme, so the default theme has to be put back here.
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
        widgets::applyApplicationTheme(theme::MebrixTheme {});
    }
};

// Creates a QApplication, which the widgets, focus and screenshots need. The moc include below
// serves both Q_OBJECT classes defined in this source file.
QTEST_MAIN(TestOverview)
#include "test_overview.moc"
