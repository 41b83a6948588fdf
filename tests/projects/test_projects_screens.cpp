// The projects area, the project form with its colour picker and the project detail: their rules
// as tables, and the screens on the offscreen platform against the appliance emulator over real
// TLS, checked in the emulator's state and request record.
#include "support/accessible_controls.h"
#include "support/coro_test.h"
#include "support/emulator.h"

#include "controls/app_button.h"
#include "controls/app_text_field.h"
#include "controls/confirm_dialog.h"
#include "controls/modal_sheet.h"
#include "controls/notice_dialog.h"
#include "controls/searchable_select_dialog.h"
#include "knowledge/projects_client.h"
#include "lists/shared_project_list.h"
#include "l10n/active_language.h"
#include "meetings/meeting_exception.h"
#include "rights/rights_client.h"
#include "screens/common/error_card.h"
#include "screens/projects/color_picker.h"
#include "screens/projects/project_detail_screen.h"
#include "screens/projects/project_form_dialog.h"
#include "screens/projects/project_list_source.h"
#include "screens/projects/project_members.h"
#include "screens/projects/project_texts.h"
#include "screens/projects/projects_area.h"
#include "screens/shell/rights_scope.h"
#include "settings/key_value_store.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"
#include "status/reachability.h"
#include "theme/current_theme.h"
#include "widgets/apply_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

using namespace mebrix;
using namespace mebrix::screens;
using mebrix::testing::Emulator;
using mebrix::testing::run;
using namespace Qt::StringLiterals;

namespace {

// Builds a project in memory, with no call to the device. Only these four fields are set, so a
// test that needs a meeting count sets sessionCount itself, as countWording does.
knowledge::Project projectOf(const QString& id, const QString& name, const QString& description)
{
    knowledge::Project project;
    project.id = id;
    project.name = name;
    project.description = description;
    project.color = u"#7877C6"_s;
    return project;
}

// The cast gives null both when no sheet is open and when the top one is of another type. One
// QVERIFY on the result therefore checks that a dialog came up and that it is the expected kind.
// The negated form passes as well when a sheet of another type lies on top.
template <typename T> T* topSheetOf(QWidget* window)
{
    return qobject_cast<T*>(controls::ModalSheet::topSheet(window));
}

// Keeps the order of the list, so comparing the result checks the sorting together with the
// filtering.
QStringList names(const QList<knowledge::Project>& projects)
{
    QStringList out;
    for (const auto& project : projects)
        out << project.name;
    return out;
}

} // namespace

// One emulator serves the whole run, and init() resets it before each test, so a test sets up what
// it needs and does not build on an earlier one. The tests act on real screens and then compare
// what the user sees with what the emulator holds and which requests it recorded; the screen alone
// would not show that a change arrived.
class TestProjectsScreens : public QObject {
    Q_OBJECT

    std::unique_ptr<Emulator> m_emulator;
    std::shared_ptr<settings::InMemoryKeyValueStore> m_store;
    // SettingsScope is handed a plain pointer to this service, so it has to stay alive for as long
    // as it is installed. cleanupTestCase uninstalls it before destroying it.
    std::unique_ptr<settings::SettingsService> m_settings;
    // These three count the calls the detail screen makes back to its shell, through the callbacks
    // set in openDetail. init() zeroes them, so a test compares them with absolute numbers.
    int m_changed = 0;
    int m_gone = 0;
    int m_started = 0;

    // Port, fingerprint and token come from the running emulator, so this works only after
    // initTestCase has started it. The token decides which user the device sees, and so which
    // rights a screen gets.
    transport::PinnedConnection connectionFor(const QString& username)
    {
        return { u"127.0.0.1"_s, m_emulator->port(), std::nullopt, m_emulator->fingerprint(),
            m_emulator->tokenFor(username) };
    }

    // A window like the shell's: the user's rights scope around the screen.
    std::unique_ptr<QWidget> windowFor(const QString& username)
    {
        // The window owns the scope and the layout through Qt's parent relation. openArea and
        // openDetail rely on the layout being there, since they add their screen with
        // window->layout().
        auto window = std::make_unique<QWidget>();
        auto* scope = new RightsScope(window.get());
        // The rights are fetched and set before a screen is created, so the screen finds them in
        // the scope from its first moment. This sends a request of its own, which a test has to
        // allow for when it looks at the request record.
        scope->setRights(run(rights::RightsClient(connectionFor(username)).me()));
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(24, 16, 24, 0);
        window->resize(1000, 860);
        return window;
    }

    // The window owns the area as its child. The plain pointer is valid only as long as the window
    // lives, so a test keeps the whole struct and not just the area.
    struct Area {
        std::unique_ptr<QWidget> window;
        ProjectsArea* area = nullptr;
    };
    // Returns after at most 15 seconds, whether or not loading has ended. A load that hangs
    // therefore shows up in the caller's check of body() or of the tiles, not here.
    Area openArea(const QString& username)
    {
        Area opened;
        opened.window = windowFor(username);
        // With null as the fourth argument the area gets no shared list and loads the projects
        // itself; sharedListFeedsTheArea passes a source in that place.
        opened.area = new ProjectsArea(
            connectionFor(username), [](const knowledge::Project&) {}, nullptr, nullptr, opened.window.get());
        opened.window->layout()->addWidget(opened.area);
        opened.window->show();
        // QApplication::focusWidget() reports a widget of the active window only. Without this
        // call the Tab order tests would have no focus widget to send keys to.
        QApplication::setActiveWindow(opened.window.get());
        // Checked by the callers (a helper that returns a value cannot use QTRY_VERIFY).
        (void)QTest::qWaitFor([&opened] { return !opened.area->isLoading(); }, 15000);
        return opened;
    }

    // The window owns the scroll area, which in turn owns the screen, so the pointer ends with the
    // window, as in Area.
    struct Detail {
        std::unique_ptr<QWidget> window;
        ProjectDetailScreen* screen = nullptr;
    };
    // Opens the detail as the given user and waits for its first load, again for at most 15
    // seconds. With withStart false the startRecording callback stays empty, so the screen has no
    // shell action to offer.
    Detail openDetail(const QString& username, const QString& projectId, bool withStart = true)
    {
        Detail opened;
        opened.window = windowFor(username);
        const auto connection = connectionFor(username);
        ProjectDetailInputs inputs;
        inputs.connection = connection;
        // The project is read with the same user's connection that the screen will use. This adds
        // to the request record too, so tests that count requests call clearRecords() after
        // opening the detail.
        inputs.project = run(knowledge::ProjectsClient(connection).get(projectId));
        inputs.changed = [this] { ++m_changed; };
        inputs.gone = [this] { ++m_gone; };
        if (withStart)
            inputs.startRecording = [this] { ++m_started; };
        auto* scroll = new QScrollArea(opened.window.get());
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // A QScrollArea takes focus by default. Left that way it would be an extra stop in the Tab
        // order that accessibleNamesAndTabOrder walks.
        scroll->setFocusPolicy(Qt::NoFocus); // as in the shell's page
        // The inputs are moved in and must not be used afterwards. Their callbacks capture the
        // test object, which outlives each window opened by a test.
        opened.screen = new ProjectDetailScreen(std::move(inputs));
        scroll->setWidget(opened.screen);
        opened.window->layout()->addWidget(scroll);
        opened.window->show();
        QApplication::setActiveWindow(opened.window.get());
        (void)QTest::qWaitFor([&opened] { return !opened.screen->isLoading(); }, 15000);
        return opened;
    }

    // The project is created through the real client as anna.schmidt, who can then manage and
    // delete it in the tests. The meetings are put straight into the emulator through its control
    // interface, which spares one client call per meeting.
    knowledge::Project newProject(const QString& name, int meetings, const QString& prefix)
    {
        const knowledge::Project project
            = run(knowledge::ProjectsClient(connectionFor(u"anna.schmidt"_s)).create(std::nullopt, QString(), name));
        // With zero meetings no bulk request is sent and the project stays empty, which the tests
        // for the "no meeting" wording need.
        if (meetings > 0) {
            const auto reply = m_emulator->control("POST", u"/content/bulk"_s,
                QJsonObject { { u"count"_s, meetings }, { u"prefix"_s, prefix }, { u"project_id"_s, project.id },
                    { u"owner"_s, u"anna.schmidt"_s }, { u"segments"_s, 8 } });
            // Only a warning, because a QVERIFY cannot be used in a function that returns a value.
            // The test then fails at its own check of the number of cards.
            if (reply.status != 201)
                qWarning() << "bulk:" << reply.body;
        }
        return project;
    }

    // Reads the project from the emulator's content, past the client and the screen. Any status
    // but 200 gives an empty object, so isEmpty() stands for "gone". Looking up a member in an
    // empty object yields an empty string, so a QTRY_COMPARE on a role simply keeps trying.
    QJsonObject contentProject(const QString& id)
    {
        const auto reply = m_emulator->control("GET", u"/content/projects/"_s + id);
        return reply.status == 200 ? reply.body.toObject() : QJsonObject {};
    }

    // Lists the paths for one HTTP method in the order of the record, since the last
    // clearRecords(). Both the number and the order count: cascadeDeletesAll expects four DELETE
    // paths with the project as the last.
    QStringList calls(const QString& method)
    {
        QStringList out;
        for (const QJsonValue& request : m_emulator->requests()) {
            const QJsonObject r = request.toObject();
            if (r.value(u"method"_s).toString() == method)
                out << r.value(u"path"_s).toString();
        }
        return out;
    }

    // A user without a row gives default parts with an empty username, which addChangeRemove uses
    // to tell that a member is gone. The parts are a copy taken at the time of the call, so the
    // tests ask again after a change and do not reuse old button pointers.
    static MemberRowParts rowOf(ProjectMembersSection* section, const QString& username)
    {
        for (const MemberRowParts& row : section->rows())
            if (row.member.username == username)
                return row;
        return {};
    }

    // Triggers the action without opening the menu, which would block the test in the menu's own
    // event loop if it were run with exec(). The role is matched by the action's data and not by
    // its label, so the choice does not depend on the language. An unknown role triggers nothing.
    static void chooseRole(RoleMenuButton* button, const QString& role)
    {
        for (QAction* action : button->roleMenu()->actions())
            if (action->data().toString() == role)
                action->trigger();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_emulator = std::make_unique<Emulator>();
        // A failure here makes Qt Test skip the test functions, so none of them runs against an
        // emulator that did not start.
        QVERIFY2(m_emulator->start(), qPrintable(m_emulator->error()));
        m_store = std::make_shared<settings::InMemoryKeyValueStore>();
        // Loading is a coroutine. waitFor runs an event loop until it has finished, so the service
        // is complete before it is installed.
        m_settings = QCoro::waitFor(settings::SettingsService::load(m_store));
        settings::SettingsScope::install(m_settings.get());
    }

    void cleanupTestCase()
    {
        // The order matters: the scope must let go of the service before reset() destroys it,
        // otherwise it would hold a dangling pointer.
        settings::SettingsScope::install(nullptr);
        m_settings.reset();
        m_emulator.reset();
    }

    // Qt Test calls this before each test function and, for a test with data, before each row. Two
    // rows may therefore create a project of the same name without meeting each other's content.
    void init()
    {
        // Reachability is one instance for the whole process. Its state would otherwise carry over
        // from a test that provoked failed requests.
        status::Reachability::instance().resetForTesting();
        m_emulator->reset();
        m_emulator->clearRecords();
        m_changed = 0;
        m_gone = 0;
        m_started = 0;
        // German is the starting point because most expected texts are German. A test that
        // switches to English need not switch back.
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
    }

    // Search matches name or description, case-insensitively; the result stays sorted by name.
    void searchAndSort_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        // The expected order ignores case. A comparison by character code would put "Beta" first,
        // since "B" is 66 and "a" is 97.
        QTest::newRow("empty: all, by name") << u""_s << QStringList { u"alpha"_s, u"Beta"_s, u"gamma"_s };
        QTest::newRow("blanks only") << u"   "_s << QStringList { u"alpha"_s, u"Beta"_s, u"gamma"_s };
        QTest::newRow("name, other case") << u"BET"_s << QStringList { u"Beta"_s };
        // No name contains "kunde". The two hits come from the descriptions "Für den Kunden" and
        // "KUNDE Nord", one inside a longer word and one in capitals.
        QTest::newRow("description only") << u"kunde"_s << QStringList { u"alpha"_s, u"gamma"_s };
        QTest::newRow("trimmed needle") << u"  Wartung "_s << QStringList { u"Beta"_s };
        QTest::newRow("no match") << u"xyz"_s << QStringList {};
    }
    void searchAndSort()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        // The list arrives neither in name order nor in id order: by id it would be Beta, alpha,
        // gamma. The expected order can therefore come only from sorting by name.
        const QList<knowledge::Project> loaded { projectOf(u"3"_s, u"gamma"_s, u"Für den Kunden"_s),
            projectOf(u"1"_s, u"Beta"_s, u"Wartung"_s), projectOf(u"2"_s, u"alpha"_s, u"KUNDE Nord"_s) };
        QCOMPARE(names(projects::visibleProjects(loaded, search)), expected);
    }

    // The hex field: six digits with or without "#", any case, blanks around; anything else hints.
    void hexField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("color");
        using K = projects::HexFieldResult::Kind;
        QTest::newRow("preset lower case with hash") << u"#8fd6ae"_s << int(K::color) << u"#8FD6AE"_s;
        QTest::newRow("without hash") << u"E0A22C"_s << int(K::color) << u"#E0A22C"_s;
        QTest::newRow("blanks around") << u"  #63c6cf "_s << int(K::color) << u"#63C6CF"_s;
        QTest::newRow("five digits") << u"#8FD6A"_s << int(K::invalid) << QString();
        // The first seven characters are a valid colour by themselves, so this row also shows that
        // the last digit takes the picker from valid to invalid.
        QTest::newRow("seven digits") << u"#8FD6AE0"_s << int(K::invalid) << QString();
        QTest::newRow("not hex") << u"#GGGGGG"_s << int(K::invalid) << QString();
        // The text has six characters, and a number parser would accept the sign. Checking the
        // length and then parsing would let it through, so each character has to be a hex digit.
        QTest::newRow("sign is no digit") << u"+12345"_s << int(K::invalid) << QString();
        // A field with nothing but blanks counts as empty and not as invalid, so it brings no hint
        // and no colour.
        QTest::newRow("empty clears") << u"  "_s << int(K::empty) << QString();
    }
    void hexField()
    {
        QFETCH(QString, typed);
        QFETCH(int, kind);
        QFETCH(QString, color);
        const auto read = projects::readHexField(typed);
        QCOMPARE(int(read.kind), kind);
        // Compared only for a valid colour, because the other kinds carry no meaningful rgb.
        // hexText gives the form with "#" and capitals, so "e0a22c" and "#E0A22C" would both end
        // up as the second.
        if (read.kind == projects::HexFieldResult::Kind::color)
            QCOMPARE(projects::hexText(QColor::fromRgb(read.rgb)), color);

        // The same through the picker's field: a colour is taken without rewriting the field.
        MebrixColorPicker picker(QColor(u"#7877C6"_s));
        picker.resize(400, 220);
        int reported = 0;
        connect(&picker, &MebrixColorPicker::colorPicked, &picker, [&reported] { ++reported; });
        picker.hexField()->lineEdit()->clear();
        // What counts is the field as the last keystroke leaves it.
        QTest::keyClicks(picker.hexField()->lineEdit(), typed.chopped(1));
        // Zeroed before the last character so that only its effect is counted. With "#8FD6AE0" the
        // text "#8FD6AE" has already reported a colour; the final "0" must then report none.
        reported = 0;
        QTest::keyClicks(picker.hexField()->lineEdit(), typed.right(1));
        QCOMPARE(picker.hexField()->text(), typed);
        // The hint belongs to invalid text only. An empty field has no colour either but must stay
        // without a hint.
        QCOMPARE(picker.hexField()->errorText().has_value(), kind == int(projects::HexFieldResult::Kind::invalid));
        if (kind == int(projects::HexFieldResult::Kind::invalid))
            QCOMPARE(*picker.hexField()->errorText(), u"Sechs Hexstellen, zum Beispiel #8FD6AE."_s);
        if (!color.isEmpty())
            QCOMPARE(projects::hexText(picker.color()), color);
        // A report is expected exactly when the row names a colour. In the row with blanks around,
        // the last character is a blank, and it has to report as well, since the text still reads
        // as a colour.
        QCOMPARE(reported > 0, !color.isEmpty());
    }

    // The area and the bar rewrite the field in upper case and report the colour.
    void pickerAreaAndBar()
    {
        MebrixColorPicker picker(QColor(u"#7877C6"_s));
        picker.resize(400, 220);
        // The area gets its real size only through the layout of a shown widget, and the next
        // steps take its width as the right edge.
        picker.show();
        QColor last;
        connect(&picker, &MebrixColorPicker::colorPicked, &picker, [&last](const QColor& c) { last = c; });
        picker.pickOnBar(0); // red hue
        // Saturation grows to the right and value falls downwards, so the top right corner gives
        // the pure hue. With the hue at 0 that is #FF0000.
        picker.pickInArea(QPointF(picker.area()->width(), 0)); // full saturation and value
        QCOMPARE(picker.hexField()->text(), u"#FF0000"_s);
        // QColor compares the colour model along with the values. The signal therefore has to
        // carry an RGB colour; the same red in HSV form would not be equal.
        QCOMPARE(last, QColor(255, 0, 0));
        // The picker is 220 high, so 500 lies below its lower edge and -20 left of it. The point
        // ends in the bottom left corner, which is black whatever the hue.
        picker.pickInArea(QPointF(-20, 500)); // clamped: no saturation, no value
        QCOMPARE(picker.hexField()->text(), u"#000000"_s);
    }

    // Counts: none from the device shows nothing; 0, 1 and n in each language.
    void countWording_data()
    {
        QTest::addColumn<bool>("german");
        // The optional keeps "the device gave no count" apart from a count of zero: the first
        // shows no text at all, the second shows "Keine Meetings".
        QTest::addColumn<std::optional<qint64>>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("de none") << true << std::optional<qint64>() << QString();
        QTest::newRow("de 0") << true << std::optional<qint64>(0) << u"Keine Meetings"_s;
        QTest::newRow("de 1") << true << std::optional<qint64>(1) << u"1 Meeting"_s;
        QTest::newRow("en 3") << false << std::optional<qint64>(3) << u"3 meetings"_s;
        QTest::newRow("en none") << false << std::optional<qint64>() << QString();
    }
    void countWording()
    {
        QFETCH(bool, german);
        QFETCH(std::optional<qint64>, count);
        QFETCH(QString, expected);
        l10n::ActiveLanguage::instance().setSetting(
            german ? settings::AppLanguage::german : settings::AppLanguage::english);
        QCOMPARE(projects::meetingCountText(count), expected);
        knowledge::Project project = projectOf(u"p"_s, u"P"_s, QString());
        // The project holds an optional int and the row an optional qint64. The empty case is
        // mapped by itself, because dereferencing an empty optional is undefined.
        project.sessionCount = count ? std::optional<int>(int(*count)) : std::nullopt;
        ProjectTile tile(project);
        // The tile has to show the same wording as the function, including the empty text when
        // there is no count.
        QCOMPARE(tile.countText(), expected);
    }

    // A project operation that finds nothing says "project", not "meeting".
    void notFoundSaysProject()
    {
        // The exception is made by hand, so no device is needed. It is of the meeting type on
        // purpose: the project wording has to replace the text that belongs to meetings.
        const auto failure = std::make_exception_ptr(meetings::MeetingNotFoundException());
        QCOMPARE(projects::projectFriendlyError(failure, u"projekte"_s).title, u"Dieses Projekt ist nicht verfügbar."_s);
        // The same failure is translated a second time after the switch, which shows that the
        // language is read at the time of the call.
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::english);
        QCOMPARE(projects::projectFriendlyError(failure, u"projekte"_s).title, u"This project is not available."_s);
    }

    // "New project" only with the right: a plain user and a lead have it; the pure administrator
    // and the oversight account do not (and the administrator sees the notice instead).
    void newProjectOnlyWithTheRight_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("button");
        QTest::newRow("plain user") << u"marie.keller"_s << true;
        QTest::newRow("lead") << u"anna.schmidt"_s << true;
        QTest::newRow("administrator") << u"admin"_s << false;
        QTest::newRow("oversight") << u"sophie.mueller"_s << false;
    }
    void newProjectOnlyWithTheRight()
    {
        QFETCH(QString, user);
        QFETCH(bool, button);
        auto opened = openArea(user);
        // isVisible() is true only if the window and the widgets between are shown too. openArea
        // has shown the window, so a hidden button here means that the area hid it.
        QCOMPARE(opened.area->newButton()->isVisible(), button);
        if (user == u"admin"_s) {
            QCOMPARE(opened.area->body(), ProjectsArea::Body::adminNotice);
            // windowFor has already sent its own request for the rights, so the record need not be
            // empty. filter() looks for the text anywhere in a path and so covers requests for a
            // single project as well.
            QVERIFY(calls(u"GET"_s).filter(u"/api/v1/projects"_s).isEmpty());
        } else {
            QCOMPARE(opened.area->body(), ProjectsArea::Body::tiles);
        }
    }

    // Creating with a custom colour typed in the hex field reaches the device; the list reloads.
    void createWithCustomColour()
    {
        auto opened = openArea(u"anna.schmidt"_s);
        QWidget* window = opened.window.get();
        // Taken from the screen and not fixed as a number, so the test does not depend on how many
        // projects the emulator starts with.
        const int before = opened.area->tiles().size();
        opened.area->newButton()->click();
        auto* form = topSheetOf<ProjectFormDialog>(window);
        QVERIFY(form);
        QCOMPARE(form->titleLabel()->text(), u"Neues Projekt"_s);
        QCOMPARE(form->submitButton()->label(), u"Anlegen"_s);
        // A new form starts on the first preset. The swatch for a custom colour stays hidden until
        // there is one.
        QVERIFY(form->presetSwatches().first()->isCurrent());
        QVERIFY(!form->customSwatch()->isVisible());
        // An empty name stays open with the hint.
        form->submitButton()->click();
        QCOMPARE(form->nameField()->errorText().value_or(QString()), u"Bitte geben Sie einen Namen ein."_s);
        QVERIFY(!form->isFinished());
        // Typed with blanks at both ends. The device is later searched for the exact name without
        // them, so the form has to trim it.
        QTest::keyClicks(form->nameField()->lineEdit(), u"  Umbau Halle 3 "_s);
        form->customToggle()->click();
        QVERIFY(form->picker()->isVisible());
        form->picker()->hexField()->lineEdit()->clear();
        QTest::keyClicks(form->picker()->hexField()->lineEdit(), u"#12ab9c"_s);
        QCOMPARE(form->currentColor(), u"#12AB9C"_s);
        QVERIFY(form->customSwatch()->isVisible());
        // With a custom colour no preset may look chosen, or the form would show two current
        // colours.
        for (ColorSwatch* swatch : form->presetSwatches())
            QVERIFY(!swatch->isCurrent());
        // Return in the name field submits as well; the button was used above for the refused
        // attempt, so both ways are covered.
        QTest::keyClick(form->nameField()->lineEdit(), Qt::Key_Return);
        // The new tile appears only after the device has answered and the list has been loaded
        // again, so the request record is complete from here on.
        QTRY_COMPARE_WITH_TIMEOUT(opened.area->tiles().size(), before + 1, 15000);
        const auto post = calls(u"POST"_s);
        // Exactly one POST also proves that the submission with the empty name sent nothing.
        QCOMPARE(post, QStringList { u"/api/v1/projects"_s });
        bool found = false;
        for (const QJsonValue& project : m_emulator->control("GET", u"/content"_s).body[u"projects"_s].toArray()) {
            if (project[u"name"_s].toString() == u"Umbau Halle 3"_s) {
                found = true;
                // Raised to capitals before comparing, so the test does not lay down the case in
                // which the device stores a colour.
                QCOMPARE(project[u"color"_s].toString().toUpper(), u"#12AB9C"_s);
            }
        }
        // Without this flag the test would pass if the loop found no project of that name.
        QVERIFY(found);
    }

    // Fed by the shell's shared list, the area asks the device for nothing itself: one load of
    // the shared list shows the tiles, and creating a project reloads that one list.
    void sharedListFeedsTheArea()
    {
        auto window = windowFor(u"anna.schmidt"_s);
        lists::SharedProjectList shared(connectionFor(u"anna.schmidt"_s));
        // Drops the rights request from windowFor, so that each GET from here on comes from the
        // area or the shared list.
        m_emulator->clearRecords();
        auto* area = new ProjectsArea(connectionFor(u"anna.schmidt"_s), [](const knowledge::Project&) {}, nullptr,
            new SharedProjectListSource(&shared, window.get()), window.get());
        window->layout()->addWidget(area);
        window->show();
        // There is no event to wait for when nothing should happen, so the test gives a stray
        // request 300 ms to show itself.
        QTest::qWait(300);
        QVERIFY(calls(u"GET"_s).isEmpty());
        QCOMPARE(area->body(), ProjectsArea::Body::loading);
        shared.reload();
        QTRY_COMPARE_WITH_TIMEOUT(area->body(), ProjectsArea::Body::tiles, 15000);
        QCOMPARE(calls(u"GET"_s), QStringList { u"/api/v1/projects"_s });
        const int before = area->tiles().size();
        // Created past the area with a separate client, so neither the area nor the shared list
        // knows of the project until reload() is called.
        run(knowledge::ProjectsClient(connectionFor(u"anna.schmidt"_s)).create(std::nullopt, QString(), u"Neu"_s));
        area->reload();
        QTRY_COMPARE_WITH_TIMEOUT(area->tiles().size(), before + 1, 15000);
        // The shared list has grown together with the tiles, so the area's reload() went through
        // that list.
        QCOMPARE(shared.projects()->size(), before + 1);
    }

    // The search field filters the tiles; an empty result says so.
    void searchFiltersTiles()
    {
        auto opened = openArea(u"anna.schmidt"_s);
        // Makes sure that the two hits below are the result of filtering and not simply the whole
        // list.
        QVERIFY(opened.area->tiles().size() >= 4);
        QTest::keyClicks(opened.area->searchField()->lineEdit(), u"PORTAL"_s);
        // "Tarifportal" in the Stadtwerke description matches too; the order stays by name.
        QStringList ids;
        for (ProjectTile* tile : opened.area->tiles())
            ids << tile->project().id;
        QCOMPARE(ids, (QStringList { u"prj-kundenportal"_s, u"prj-stadtwerke"_s }));
        // The keys are added to the text already there, so the search is now for "PORTALxyz". The
        // filter works on the loaded list, which is why no waiting is needed.
        QTest::keyClicks(opened.area->searchField()->lineEdit(), u"xyz"_s);
        QCOMPARE(opened.area->body(), ProjectsArea::Body::emptySearch);
    }

    // A failed list shows the error card with "Try again", which loads again.
    void errorCardRetries()
    {
        // Set before the area opens, because the area loads as soon as it is there. The count of 1
        // lets the first request fail and the one from the retry button succeed.
        m_emulator->addFault(QJsonObject { { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/projects"_s } } },
            { u"count"_s, 1 }, { u"respond"_s, QJsonObject { { u"status"_s, 500 } } } });
        auto opened = openArea(u"anna.schmidt"_s);
        QCOMPARE(opened.area->body(), ProjectsArea::Body::error);
        QVERIFY(opened.area->errorCard());
        QVERIFY(opened.area->retryButton());
        opened.area->retryButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(opened.area->body(), ProjectsArea::Body::tiles, 15000);
        QVERIFY(!opened.area->errorCard());
    }

    // The last lead is locked in the manage dialog; others have a role menu and remove.
    void lastLeadIsLocked()
    {
        auto opened = openDetail(u"anna.schmidt"_s, u"prj-personal"_s);
        QVERIFY(opened.screen->mayManage());
        QVERIFY(opened.screen->leadMenu()->isVisible());
        opened.screen->manage();
        auto* form = topSheetOf<ProjectFormDialog>(opened.window.get());
        QVERIFY(form);
        QCOMPARE(form->titleLabel()->text(), u"Projekt verwalten"_s);
        // The dialog has its own members section, apart from the one on the page, which members()
        // returns.
        ProjectMembersSection* members = opened.screen->dialogMembers();
        QVERIFY(members);
        const MemberRowParts anna = rowOf(members, u"anna.schmidt"_s);
        // A locked row has neither a role menu nor a remove button, so a project cannot lose its
        // only lead here. The tooltip, set on the parent of the role text, gives the reason.
        QVERIFY(anna.locked);
        QVERIFY(!anna.roleMenu);
        QVERIFY(!anna.remove);
        QVERIFY(anna.role->parentWidget()->toolTip().contains(u"letzte Leitung"_s));
        const MemberRowParts marie = rowOf(members, u"marie.keller"_s);
        QVERIFY(!marie.locked);
        QVERIFY(marie.roleMenu && marie.remove);
        QCOMPARE(marie.remove->toolTip(), u"Aus dem Projekt entfernen"_s);
        // Every control of the manage dialog has a name; the member controls say whom they change.
        QList<mebrix::testing::AccessibleControl> controls;
        mebrix::testing::collectControls(QAccessible::queryAccessibleInterface(form), controls);
        for (const auto& control : controls)
            QVERIFY2(!control.name.trimmed().isEmpty(), qPrintable(control.object->objectName()));
        QVERIFY(marie.roleMenu->accessibleName().contains(u"Marie Keller"_s));
        QVERIFY(marie.remove->accessibleName().contains(u"Marie Keller"_s));
        form->cancelButton()->click();
        // A closed sheet may go only once the event loop has run, so its absence is awaited.
        QTRY_VERIFY(!topSheetOf<ProjectFormDialog>(opened.window.get()));
    }

    // A lead giving up the lead role is asked first; declining sends nothing, accepting sends it.
    void givingUpLeadAsksFirst()
    {
        // A second lead, so that anna is not the last one.
        run(knowledge::ProjectsClient(connectionFor(u"anna.schmidt"_s))
                .setMemberRole(u"prj-personal"_s, u"u-marie"_s, u"lead"_s));
        auto opened = openDetail(u"anna.schmidt"_s, u"prj-personal"_s);
        QWidget* window = opened.window.get();
        opened.screen->manage();
        ProjectMembersSection* members = opened.screen->dialogMembers();
        QVERIFY(members);
        const MemberRowParts anna = rowOf(members, u"anna.schmidt"_s);
        QVERIFY(anna.roleMenu);
        // The setup has just changed marie's role through the same client. Its request has to
        // leave the record before the PATCH calls are counted.
        m_emulator->clearRecords();
        chooseRole(anna.roleMenu, u"member"_s);
        auto* confirm = topSheetOf<controls::ConfirmDialog>(window);
        QVERIFY(confirm);
        QCOMPARE(confirm->confirmButton()->label(), u"Leitung abgeben"_s);
        confirm->cancelButton()->click();
        // Gives a PATCH sent in spite of the refusal time to arrive. The emulator's content is
        // checked too, since the role itself must be unchanged.
        QTest::qWait(400);
        QVERIFY(calls(u"PATCH"_s).isEmpty());
        QCOMPARE(contentProject(u"prj-personal"_s)[u"members"_s][u"anna.schmidt"_s].toString(), u"lead"_s);

        // The row is looked up again and does not reuse the parts from before the refusal. A new
        // confirmation opens, so the pointer to the first is replaced as well.
        chooseRole(rowOf(members, u"anna.schmidt"_s).roleMenu, u"member"_s);
        confirm = topSheetOf<controls::ConfirmDialog>(window);
        QVERIFY(confirm);
        confirm->confirmButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            contentProject(u"prj-personal"_s)[u"members"_s][u"anna.schmidt"_s].toString(), u"member"_s, 10000);
        // After the change anna is a plain member, and the screen has to notice this by itself:
        // managing is withdrawn once it has finished its work.
        QTRY_VERIFY_WITH_TIMEOUT(!opened.screen->isBusy() && !opened.screen->mayManage(), 10000);
        // One PATCH in all, from the accepted attempt. The path names the member by user id,
        // u-anna, while the emulator's content uses the username.
        QCOMPARE(calls(u"PATCH"_s), QStringList { u"/api/v1/projects/prj-personal/members/u-anna"_s });
    }

    // Add a member with a role, change the role, remove them: each reaches the device.
    void addChangeRemove()
    {
        auto opened = openDetail(u"anna.schmidt"_s, u"prj-personal"_s);
        QWidget* window = opened.window.get();
        opened.screen->manage();
        ProjectMembersSection* members = opened.screen->dialogMembers();
        QVERIFY(members && members->addButton());
        members->addButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(topSheetOf<controls::SearchableSelectDialog>(window), 10000);
        auto* users = topSheetOf<controls::SearchableSelectDialog>(window);
        QVERIFY(!users->visibleValues().contains(u"marie.keller"_s)); // already a member
        // The search leaves a single user, so Return has just one choice to take.
        QTest::keyClicks(users->searchField(), u"james"_s);
        QCOMPARE(users->visibleValues(), QStringList { u"james.walker"_s });
        QTest::keyClick(users->searchField(), Qt::Key_Return);
        // The role dialog is recognised by its object name, which stays the same in each language.
        QTRY_VERIFY(controls::ModalSheet::topSheet(window)
            && controls::ModalSheet::topSheet(window)->objectName() == u"roleDialog"_s);
        auto* guest = controls::ModalSheet::topSheet(window)->findChild<QAbstractButton*>(u"roleOption-guest"_s);
        QVERIFY(guest);
        guest->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            contentProject(u"prj-personal"_s)[u"members"_s][u"james.walker"_s].toString(), u"guest"_s, 10000);
        // The device changes before the dialog does. The test waits for the emulator first and
        // then for the row, because the next step needs that row's role menu.
        QTRY_VERIFY_WITH_TIMEOUT(!rowOf(members, u"james.walker"_s).member.username.isEmpty(), 10000);
        // The page behind the dialog has its own section and must follow the change, so both show
        // the same number of rows.
        QCOMPARE(opened.screen->members()->rows().size(), members->rows().size());
        QVERIFY(m_changed > 0);

        chooseRole(rowOf(members, u"james.walker"_s).roleMenu, u"member"_s);
        QTRY_COMPARE_WITH_TIMEOUT(
            contentProject(u"prj-personal"_s)[u"members"_s][u"james.walker"_s].toString(), u"member"_s, 10000);
        // Waits for the row to show the new role before its remove button is used, so the click
        // does not go to a row that is about to be replaced.
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(members, u"james.walker"_s).member.role == u"member"_s, 10000);

        rowOf(members, u"james.walker"_s).remove->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            !contentProject(u"prj-personal"_s)[u"members"_s].toObject().contains(u"james.walker"_s), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(members, u"james.walker"_s).member.username.isEmpty(), 10000);
    }

    // The confirmation names what goes: no meeting, the one meeting, all n meetings.
    void cascadeWordings_data()
    {
        QTest::addColumn<int>("meetings");
        QTest::addColumn<bool>("german");
        QTest::addColumn<QString>("expected");
        // The rows cover the three forms of the sentence. The project is called "Leer" in each of
        // them, even where it holds meetings, so that only the count and the language differ.
        QTest::newRow("0 de") << 0 << true
                              << u"Das Projekt „Leer“ wird auf dem Gerät als gelöscht markiert. Es liegt kein Meeting darin."_s;
        QTest::newRow("1 en") << 1 << false
                              << u"The project “Leer” and the meeting it contains will be deleted. Both remain restorable on the device."_s;
        QTest::newRow("3 de") << 3 << true
                              << u"Das Projekt „Leer“ und alle 3 Meetings darin werden gelöscht. Alles bleibt auf dem Gerät wiederherstellbar."_s;
        QTest::newRow("3 en") << 3 << false
                              << u"The project “Leer” and all 3 meetings it contains will be deleted. Everything remains restorable on the device."_s;
    }
    void cascadeWordings()
    {
        QFETCH(int, meetings);
        QFETCH(bool, german);
        QFETCH(QString, expected);
        l10n::ActiveLanguage::instance().setSetting(german ? settings::AppLanguage::german : settings::AppLanguage::english);
        const knowledge::Project project = newProject(u"Leer"_s, meetings, u"w"_s + QString::number(meetings));
        auto opened = openDetail(u"anna.schmidt"_s, project.id);
        // The wording is chosen by the number of meetings, so the test first makes sure that the
        // screen has loaded them.
        QCOMPARE(opened.screen->cards().size(), meetings);
        opened.screen->deleteProject();
        auto* confirm = topSheetOf<controls::ConfirmDialog>(opened.window.get());
        QVERIFY(confirm);
        // The question cannot be closed in passing; it needs an answer through one of its buttons.
        QVERIFY(!confirm->isDismissible());
        QVERIFY(confirm->findChildren<QLabel*>().size() > 1);
        // The dialog is searched for a label whose whole text equals the expected sentence, so a
        // wrong count or a wrong quotation mark already fails.
        bool shown = false;
        for (QLabel* label : confirm->findChildren<QLabel*>())
            shown = shown || label->text() == expected;
        QVERIFY(shown);
        m_emulator->clearRecords();
        confirm->cancelButton()->click();
        QTest::qWait(300);
        QVERIFY(calls(u"DELETE"_s).isEmpty());
        QVERIFY(!contentProject(project.id).isEmpty());
    }

    // A fault on the second DELETE: one of three deleted, the project kept, the shell told.
    void faultOnSecondDelete()
    {
        const knowledge::Project project = newProject(u"Halb"_s, 3, u"halb"_s);
        auto opened = openDetail(u"anna.schmidt"_s, project.id);
        QCOMPARE(opened.screen->cards().size(), 3);
        // The id comes from the loaded page, because the cascade deletes in that order. The fault
        // is then bound to this path and to DELETE, so other requests for the meeting are not
        // affected.
        const QString second = opened.screen->meetingPage()->meetings.at(1).id;
        m_emulator->addFault(QJsonObject {
            { u"match"_s,
                QJsonObject { { u"path"_s, u"/api/v1/sessions/"_s + second }, { u"method"_s, u"DELETE"_s } } },
            { u"count"_s, 1 }, { u"respond"_s, QJsonObject { { u"status"_s, 500 } } } });
        opened.screen->deleteProject();
        auto* confirm = topSheetOf<controls::ConfirmDialog>(opened.window.get());
        QVERIFY(confirm);
        confirm->confirmButton()->click();
        // Waits for the error and for the reload that follows it; the cards still show the old
        // state until then.
        QTRY_VERIFY_WITH_TIMEOUT(opened.screen->error().has_value() && !opened.screen->isLoading(), 15000);
        QCOMPARE(opened.screen->error()->title,
            u"Es wurden 1 von 3 Meetings gelöscht. Das Projekt bleibt bestehen, damit Sie es erneut versuchen können."_s);
        // The reason in the user's words, not the client's log text.
        QCOMPARE(opened.screen->error()->hint.value_or(QString()), u"Die Anfrage an das Gerät ist fehlgeschlagen."_s);
        QVERIFY(opened.screen->errorCard()->isVisibleTo(opened.window.get()));
        // The project still exists, so the shell must not close the detail. It is told of a change
        // all the same, because one meeting is gone.
        QCOMPARE(m_gone, 0);
        QVERIFY(m_changed > 0);
        // Of three meetings the first was deleted, the second was refused and the third was not
        // tried, which leaves two on the device and two cards.
        QCOMPARE(contentProject(project.id)[u"sessions"_s].toArray().size(), 2);
        QCOMPARE(opened.screen->cards().size(), 2);
        QCOMPARE(opened.screen->countLabel()->text(), u"2 Meetings"_s);
    }

    // A meeting added after the detail opened is neither deleted unasked nor left behind: the
    // cascade refuses, nothing is deleted, the list shows the new meeting.
    void meetingAddedMeanwhileIsNotLeft()
    {
        const knowledge::Project project = newProject(u"Wächst"_s, 2, u"alt"_s);
        auto opened = openDetail(u"anna.schmidt"_s, project.id);
        QCOMPARE(opened.screen->cards().size(), 2);
        // Added through the emulator's control interface, so the screen does not hear of it: it
        // still shows two cards while the device holds three meetings.
        m_emulator->control("POST", u"/content/meetings"_s,
            QJsonObject { { u"owner"_s, u"anna.schmidt"_s }, { u"id"_s, u"neu-1"_s },
                { u"project_id"_s, project.id }, { u"segments"_s, 8 } });
        m_emulator->clearRecords();
        opened.screen->deleteProject();
        auto* confirm = topSheetOf<controls::ConfirmDialog>(opened.window.get());
        QVERIFY(confirm);
        confirm->confirmButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(opened.screen->error().has_value() && !opened.screen->isLoading(), 15000);
        // The refusal comes before the first DELETE, so even the two meetings the user knew about
        // are still there.
        QVERIFY(calls(u"DELETE"_s).isEmpty());
        QCOMPARE(contentProject(project.id)[u"sessions"_s].toArray().size(), 3);
        // The screen has loaded again after the refusal. The user sees the third meeting and can
        // decide anew with the right number.
        QCOMPARE(opened.screen->cards().size(), 3);
        QVERIFY(opened.screen->error()->title.contains(u"Es wurde nichts gelöscht"_s));
        QCOMPARE(m_gone, 0);
    }

    // The whole cascade: every meeting, then the project; the shell closes the detail.
    void cascadeDeletesAll()
    {
        const knowledge::Project project = newProject(u"Ganz"_s, 3, u"ganz"_s);
        auto opened = openDetail(u"anna.schmidt"_s, project.id);
        m_emulator->clearRecords();
        opened.screen->deleteProject();
        topSheetOf<controls::ConfirmDialog>(opened.window.get())->confirmButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_gone, 1, 15000);
        // Three meetings and the project make four requests. The project comes last, so a failure
        // on the way leaves it in place with the remaining meetings, as faultOnSecondDelete shows.
        QCOMPARE(calls(u"DELETE"_s).size(), 4);
        QCOMPARE(calls(u"DELETE"_s).last(), u"/api/v1/projects/"_s + project.id);
        QVERIFY(contentProject(project.id).isEmpty());
    }

    // A plain member sees the read-only members with the note, no lead menu; a meeting card's
    // "remove from project" (lead) detaches it and keeps it.
    void plainMemberAndDetach()
    {
        {
            auto opened = openDetail(u"marie.keller"_s, u"prj-personal"_s);
            QVERIFY(!opened.screen->mayManage());
            QVERIFY(!opened.screen->leadMenu()->isVisible());
            QVERIFY(opened.screen->members()->infoIcon());
            QCOMPARE(opened.screen->members()->infoIcon()->toolTip(), u"Nur die Projektleitung kann Mitglieder ändern."_s);
            QVERIFY(!opened.screen->members()->addButton());
        }
        const knowledge::Project project = newProject(u"Lösen"_s, 1, u"los"_s);
        auto opened = openDetail(u"anna.schmidt"_s, project.id);
        QCOMPARE(opened.screen->cards().size(), 1);
        const meetings::Meeting meeting = opened.screen->cards().first()->meeting();
        // Called directly, without the card's menu; the confirmation still comes first.
        opened.screen->runAction(meeting, MeetingAction::detach);
        auto* confirm = topSheetOf<controls::ConfirmDialog>(opened.window.get());
        QVERIFY(confirm);
        QCOMPARE(confirm->confirmButton()->label(), u"Herausnehmen"_s);
        m_emulator->clearRecords();
        confirm->confirmButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(opened.screen->cards().isEmpty() && !opened.screen->isLoading(), 15000);
        // Detaching is a single change to the meeting and leaves the project alone. The content
        // read next confirms that the meeting still exists and belongs to no project.
        QCOMPARE(calls(u"PATCH"_s), QStringList { u"/api/v1/sessions/"_s + meeting.id });
        const auto reply = m_emulator->control("GET", u"/content/meetings/"_s + meeting.id);
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.body[u"project_id"_s].isNull());
        QVERIFY(opened.screen->emptyLabel());
    }

    // "Start recording" needs the right and the shell's action.
    void startRecordingButton()
    {
        auto opened = openDetail(u"anna.schmidt"_s, u"prj-personal"_s);
        QVERIFY(opened.screen->startButton()->isVisibleTo(opened.window.get()));
        opened.screen->startButton()->click();
        QCOMPARE(m_started, 1);
        // openDetail passes the shell's action for each user here, so a hidden button can only
        // come from what the user may do in the project.
        auto oversight = openDetail(u"sophie.mueller"_s, u"prj-personal"_s);
        QVERIFY(!oversight.screen->startButton()->isVisibleTo(oversight.window.get()));
        // marie is a guest in prj-stadtwerke: the device would refuse her recording there.
        auto guest = openDetail(u"marie.keller"_s, u"prj-stadtwerke"_s);
        QVERIFY(!guest.screen->startButton()->isVisibleTo(guest.window.get()));
        auto member = openDetail(u"marie.keller"_s, u"prj-personal"_s);
        QVERIFY(member.screen->startButton()->isVisibleTo(member.window.get()));
    }

    // Every control has a name in both languages; Tab walks search, "New project", then the tiles.
    void accessibleNamesAndTabOrder_data()
    {
        QTest::addColumn<bool>("german");
        QTest::newRow("de") << true;
        QTest::newRow("en") << false;
    }
    void accessibleNamesAndTabOrder()
    {
        QFETCH(bool, german);
        l10n::ActiveLanguage::instance().setSetting(german ? settings::AppLanguage::german : settings::AppLanguage::english);
        {
            auto opened = openArea(u"anna.schmidt"_s);
            QList<mebrix::testing::AccessibleControl> controls;
            // Starts at the window, so it takes in the area with its search field, button and
            // tiles.
            mebrix::testing::collectControls(QAccessible::queryAccessibleInterface(opened.window.get()), controls);
            QVERIFY(!controls.isEmpty());
            for (const auto& control : controls)
                QVERIFY2(!control.name.trimmed().isEmpty(), qPrintable(control.object->objectName()));
            QCOMPARE(opened.area->searchField()->lineEdit()->accessibleName(),
                german ? u"Projekte durchsuchen"_s : u"Search projects"_s);
            opened.area->searchField()->lineEdit()->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), opened.area->newButton());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), opened.area->tiles().first());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), opened.area->tiles().at(1));

            // The form: every control named, Tab from the name to the description.
            opened.area->newButton()->click();
            auto* form = topSheetOf<ProjectFormDialog>(opened.window.get());
            QVERIFY(form);
            // The picker is opened before the controls are collected, so that its own controls are
            // checked for names too.
            form->customToggle()->click();
            QList<mebrix::testing::AccessibleControl> formControls;
            mebrix::testing::collectControls(QAccessible::queryAccessibleInterface(form), formControls);
            // Guards the loop below: if the walk stopped early, a short list would pass without
            // the picker having been looked at.
            QVERIFY(formControls.size() >= 12);
            for (const auto& control : formControls)
                QVERIFY2(!control.name.trimmed().isEmpty(), qPrintable(control.object->objectName()));
            QCOMPARE(form->picker()->hexField()->lineEdit()->accessibleName(), german ? u"Hexwert"_s : u"Hex value"_s);
            form->nameField()->lineEdit()->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // The focus lies on the text edit inside the description field, not on the field
            // around it.
            QCOMPARE(QApplication::focusWidget(), form->descriptionField()->textEdit());
            form->cancelButton()->click();
            QTRY_VERIFY(!topSheetOf<ProjectFormDialog>(opened.window.get()));
        }
        auto opened = openDetail(u"anna.schmidt"_s, u"prj-stadtwerke"_s);
        QList<mebrix::testing::AccessibleControl> controls;
        mebrix::testing::collectControls(QAccessible::queryAccessibleInterface(opened.window.get()), controls);
        for (const auto& control : controls)
            QVERIFY2(!control.name.trimmed().isEmpty(), qPrintable(control.object->objectName()));
        QCOMPARE(opened.screen->leadMenu()->accessibleName(),
            german ? u"Aktionen für dieses Projekt"_s : u"Actions for this project"_s);
        QVERIFY(!opened.screen->cards().isEmpty());
        QTRY_VERIFY(opened.screen->cards().first()->isVisible()); // shown from the event loop
        // From here Tab is expected to go to the start button, the first card and then that card's
        // action button, so a card is reached before the control within it.
        opened.screen->leadMenu()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), opened.screen->startButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), opened.screen->cards().first());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), opened.screen->cards().first()->actions());
    }

    // Device text is shown as plain text; tooltips are escaped.
    void deviceTextIsPlain()
    {
        // Name and description both contain markup, as a user could type it into the device.
        const knowledge::Project project = run(knowledge::ProjectsClient(connectionFor(u"anna.schmidt"_s))
                                                   .create(std::nullopt, u"<b>fett</b> & <i>x</i>"_s, u"<img src=x>"_s));
        auto opened = openDetail(u"anna.schmidt"_s, project.id);
        // A QLabel left on its default format guesses whether a text is rich text and would draw
        // the tags. Plain text has to be set explicitly.
        QCOMPARE(opened.screen->nameLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(opened.screen->nameLabel()->text(), u"<img src=x>"_s);
        QCOMPARE(opened.screen->descriptionLabel()->textFormat(), Qt::PlainText);
        ProjectTile tile(opened.screen->project());
        // Qt tooltips have no such setting and guess the format, so the text is escaped instead:
        // "<" becomes "&lt;" and "&" becomes "&amp;".
        QCOMPARE(tile.toolTip(), u"&lt;b&gt;fett&lt;/b&gt; &amp; &lt;i&gt;x&lt;/i&gt;"_s);
    }

    // Writes six pictures for each pair of theme and language, 24 in all, with names such as
    // projects-area-de-light.png. It is skipped unless the folder is given, so a normal run writes
    // no pictures.
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("MEBRIX_SHOTS_DIR");
        if (folder.isEmpty())
            QSKIP("set MEBRIX_SHOTS_DIR to write the pictures");
        QDir().mkpath(folder);
        for (const bool dark : { false, true }) {
            const theme::MebrixTheme look { dark ? theme::MebrixColors::dark() : theme::MebrixColors::light(), dark };
            // Both calls are needed: the first sets the theme held in CurrentTheme, the second
            // applies it to the application.
            theme::CurrentTheme::instance().setTheme(look);
            widgets::applyApplicationTheme(look);
            for (const auto language : { settings::AppLanguage::german, settings::AppLanguage::english }) {
                l10n::ActiveLanguage::instance().setSetting(language);
                const QString suffix = u"-%1-%2.png"_s.arg(
                    language == settings::AppLanguage::german ? u"de"_s : u"en"_s, dark ? u"dark"_s : u"light"_s);
                // The last part of each round creates a project and deletes one of its meetings.
                // The reset lets the next round start from the same content, so the pictures
                // differ only in theme and language.
                m_emulator->reset();
                {
                    auto area = openArea(u"anna.schmidt"_s);
                    QTest::qWait(300);
                    QVERIFY(area.window->grab().save(folder + u"/projects-area"_s + suffix));
                    area.area->newButton()->click();
                    auto* form = topSheetOf<ProjectFormDialog>(area.window.get());
                    form->customToggle()->click();
                    QTest::qWait(300);
                    QVERIFY(area.window->grab().save(folder + u"/project-form-picker"_s + suffix));
                    form->cancelButton()->click();
                }
                for (const QString& user : { u"anna.schmidt"_s, u"marie.keller"_s }) {
                    auto detail = openDetail(user, u"prj-stadtwerke"_s);
                    QTest::qWait(400);
                    // The part before the dot names the file, so "anna.schmidt" gives
                    // project-detail-anna-de-light.png. The same project is pictured once for a
                    // lead and once for a guest.
                    QVERIFY(detail.window->grab().save(
                        folder + u"/project-detail-"_s + user.section(u'.', 0, 0) + suffix));
                    if (user == u"anna.schmidt"_s) {
                        detail.screen->manage();
                        QTest::qWait(400);
                        QVERIFY(detail.window->grab().save(folder + u"/project-manage"_s + suffix));
                        topSheetOf<ProjectFormDialog>(detail.window.get())->cancelButton()->click();
                    }
                }
                {
                    // A cascade that stopped after the first of three meetings.
                    const knowledge::Project project = newProject(u"Archiv 2025"_s, 3, u"shot"_s);
                    auto detail = openDetail(u"anna.schmidt"_s, project.id);
                    // Set after the detail has opened, because the id of the second meeting is
                    // known only from the loaded page.
                    m_emulator->addFault(QJsonObject { { u"match"_s,
                                                           QJsonObject { { u"path"_s,
                                                                             u"/api/v1/sessions/"_s
                                                                                 + detail.screen->meetingPage()->meetings.at(1).id },
                                                               { u"method"_s, u"DELETE"_s } } },
                        { u"count"_s, 1 }, { u"respond"_s, QJsonObject { { u"status"_s, 500 } } } });
                    detail.screen->deleteProject();
                    topSheetOf<controls::ConfirmDialog>(detail.window.get())->confirmButton()->click();
                    QTRY_VERIFY_WITH_TIMEOUT(detail.screen->error().has_value() && !detail.screen->isLoading(), 15000);
                    QTest::qWait(300);
                    QVERIFY(detail.window->grab().save(folder + u"/project-cascade-partial"_s + suffix));
                }
            }
        }
        // The theme belongs to the whole process and init() does not reset it, so the light one is
        // put back at the end.
        const theme::MebrixTheme light { theme::MebrixColors::light(), false };
        theme::CurrentTheme::instance().setTheme(light);
        widgets::applyApplicationTheme(light);
    }
};

// Provides main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestProjectsScreens)
#include "test_projects_screens.moc"
