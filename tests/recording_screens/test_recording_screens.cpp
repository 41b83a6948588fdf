// The recording screens: the clock and the drop rule as tables; the start dialog by keyboard
// against the emulator's projects, its drop zone with real drop events, and the microphone list
// from the test sound server; the live bar and transcript over a real recording session to the
// emulator (phases, clock, fragments that follow or not, stop). The live recording's capture is
// scripted (the emulator hears sentences in loud parts, which the virtual microphone cannot speak
// on cue); the microphone itself has its own tests.
#include "scripted_mic_capture.h"
#include "support/coro_test.h"
#include "support/emulator.h"

#include "host/hybrid_audio_channel.h"
#include "host_audio/sound_server.h"

#include "controls/app_button.h"
#include "controls/modal_sheet.h"
#include "controls/searchable_select_dialog.h"
#include "controls/sheet_card.h"
#include "controls/typewriter_text.h"
#include "l10n/active_language.h"
#include "recording/kept_recordings.h"
#include "recording/recording_session.h"
#include "recording/robust_mic_capture.h"
#include "recording/session_client.h"
#include "rights/rights_client.h"
#include "screens/meeting_detail/audio_card.h"
#include "screens/meeting_detail/detail_split.h"
#include "screens/meeting_detail/kept_copy_notice.h"
#include "screens/meeting_detail/meeting_detail_screen.h"
#include "screens/meeting_detail/stage_card.h"
#include "screens/recording/live_indicators.h"
#include "screens/recording/live_recording_bar.h"
#include "screens/recording/live_recording_view.h"
#include "screens/recording/live_transcript_view.h"
#include "screens/recording/mic_health_notice.h"
#include "screens/recording/microphone_picker.h"
#include "screens/recording/recording_clock.h"
#include "screens/recording/recording_project_picker.h"
#include "screens/recording/recording_start_dialog.h"
#include "screens/recording/system_audio_live_controls.h"
#include "screens/recording/transcript_language_picker.h"
#include "screens/recording/upload_drop_area.h"
#include "screens/shell/kept_recordings_banner.h"
#include "screens/shell/recording_scope.h"
#include "screens/shell/rights_scope.h"
#include "settings/key_value_store.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"
#include "system_audio/hybrid_mic_capture.h"
#include "theme/current_theme.h"
#include "widgets/apply_theme.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QtEndian>
#include <cmath>
#include <csignal>
#include <list>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace mebrix;
using namespace mebrix::screens;
using mebrix::testing::Emulator;
using mebrix::testing::run;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// 20 ms of a 440 Hz tone (loud) or of near silence: the emulator hears sentences in the loud parts.
QByteArray chunk(int index, bool loud)
{
    // The time is taken from the absolute sample position, so chunks with consecutive indexes join
    // without a jump: chunk 1 starts at sample 320, exactly 20 ms in. The quiet variant peaks at
    // about 33 of 32767 and is therefore not digital zero, unlike the silence that a paused hybrid
    // capture sends.
    QByteArray out(640, Qt::Uninitialized);
    for (int i = 0; i < 320; ++i) {
        const double t = (index * 320 + i) / 16000.0;
        const double value = loud ? 0.4 * std::sin(2 * M_PI * 440 * t) : 0.001 * std::sin(2 * M_PI * 50 * t);
        qToLittleEndian<qint16>(qint16(std::lround(value * 32767)), out.data() + 2 * i);
    }
    return out;
}

// A widget without an accessible interface gives an empty name, so a comparison with the expected
// text fails instead of dereferencing null.
QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// The name and, where the platform speaks a field by its label (a combo box on Linux), the label.
QStringList spokenNames(QWidget* widget)
{
    // The widget's own name comes first, followed by the names of the objects related to it as
    // labels. Callers look for the expected text anywhere in the list, so it does not matter which
    // of the two routes the platform uses.
    QStringList names;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    if (!face)
        return names;
    names.append(face->text(QAccessible::Name));
    for (const auto& [other, relation] : face->relations(QAccessible::Label))
        names.append(other->text(QAccessible::Name));
    return names;
}

// Sends a drop of `paths` (drag enter first) to `target`, as the platform does.
void dropFiles(QWidget* target, const QStringList& paths)
{
    // The mime data can live on the stack because sendEvent delivers both events before it
    // returns. Qt passes a drop on to the widget that accepted the drag enter before it, so
    // without the first event the drop would reach nobody.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// This thread's file access is that of an unprivileged user while it lives: the tests run as
// root, whom a read-only folder does not stop. setfsuid acts on the calling thread alone (and drops
// root's override of file permissions); nothing to do for a test run unprivileged already.
struct UnprivilegedFiles {
    // Read once on construction, so that the destructor undoes exactly what the constructor did.
    // Changing the file-system ids leaves the effective user id alone.
    const bool root = geteuid() == 0;
    UnprivilegedFiles()
    {
        if (root) {
            // The id only has to be one that does not own the test's folders, so that their
            // permissions for others apply. Because the effective user stays root, the destructor
            // is allowed to go back to 0.
            setfsgid(65534);
            setfsuid(65534);
        }
    }
    ~UnprivilegedFiles()
    {
        if (root) {
            setfsuid(0);
            setfsgid(0);
        }
    }
    Q_DISABLE_COPY_MOVE(UnprivilegedFiles)
};

// Limits the size of every file this process writes (RLIMIT_FSIZE: a real EFBIG from the kernel,
// on any thread) while it lives.
struct FileSizeLimit {
    // Both previous settings are stored so the destructor can restore them. The limit covers the
    // whole process, so an instance should live only around the writes that are meant to fail;
    // other files that grow past the limit in that time fail too.
    rlimit before {};
    struct sigaction previous { };
    explicit FileSizeLimit(qint64 bytes)
    {
        struct sigaction ignore { };
        ignore.sa_handler = SIG_IGN;
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write return an error instead, so it has to be in place before the limit is set; the
        // destructor undoes the two in reverse order.
        sigaction(SIGXFSZ, &ignore, &previous);
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit limited = before;
        // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be
        // restored without privileges.
        limited.rlim_cur = rlim_t(bytes);
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &before);
        sigaction(SIGXFSZ, &previous, nullptr);
    }
    Q_DISABLE_COPY_MOVE(FileSizeLimit)
};

} // namespace

// A hybrid capture over the host's real system-audio channel (on the test sound server) around a
// scripted microphone, for a recording session of the test's own.
struct HybridRig {
    // The members depend on their order: the channel is built on hostEnd and so comes after it,
    // and is destroyed before it. The rig must also outlive any session made from its
    // dependencies, because the capture factory keeps a pointer to the rig and uses appEnd and the
    // data folder.
    embedding::Messenger hostEnd;
    embedding::Messenger appEnd;
    host::HybridAudioChannel channel { hostEnd };
    QTemporaryDir data;
    // Not owned: it points at the microphone inside the hybrid capture. It is null until the
    // factory has run and is valid only while that capture lives.
    mebrix::testing::ScriptedMicCapture* capture = nullptr;

    HybridRig() { embedding::Messenger::link(hostEnd, appEnd); }

    recording::RecordingSession::Dependencies dependencies()
    {
        auto deps = recording::RecordingSession::Dependencies::defaults();
        deps.keptFolder = data.filePath(QStringLiteral("kept"));
        deps.keptUser = QStringLiteral("anna.schmidt");
        // The session does not tick by itself here; a test calls tick() when it wants the clock or
        // the checks brought up to date.
        deps.ownTicker = false;
        // The raw pointer is taken before ownership moves into the hybrid capture, as the test
        // still needs it to push chunks. A second call of the factory would redirect it to the
        // newer microphone.
        deps.captureFactory = [this]() -> std::unique_ptr<recording::MicCapture> {
            auto microphone = std::make_unique<mebrix::testing::ScriptedMicCapture>();
            capture = microphone.get();
            return std::make_unique<system_audio::HybridMicCapture>(std::move(microphone),
                std::make_unique<system_audio::SystemAudioCapture>(appEnd),
                std::make_unique<system_audio::IoHybridLog>(data.path()),
                std::make_unique<system_audio::IoHybridProbe>(data.path(), false));
        };
        return deps;
    }
};

// The emulator, the settings and the theme are set up once for the class, and init() puts back
// what a test may have changed. Inside a test the session or capture is declared before the
// window, so the window and the views that point at the session are destroyed first.
class TestRecordingScreens : public QObject {
    Q_OBJECT

    std::unique_ptr<Emulator> m_emulator;
    // The store is held in memory, so a choice made in a test, such as the microphone, does not
    // touch settings on disk.
    std::shared_ptr<settings::InMemoryKeyValueStore> m_store;
    std::unique_ptr<settings::SettingsService> m_settings;

    // Fetches a token from the emulator on each call, so the connection fits the state the
    // emulator has at that moment.
    transport::PinnedConnection connection()
    {
        return { u"127.0.0.1"_s, m_emulator->port(), std::nullopt, m_emulator->fingerprint(),
            m_emulator->tokenFor(u"anna.schmidt"_s) };
    }
    // The signed-in account's local copies in `folder`.
    recording::KeptRecordings keptCopies(const QString& folder)
    {
        // A copy belongs to an appliance and a user together. The user name here must be the one
        // the rigs put into keptUser, otherwise a lookup would find none of the copies their
        // sessions write.
        return recording::KeptRecordings(folder, recording::KeptOwner::of(connection(), u"anna.schmidt"_s));
    }

    // The window has to be shown and active before focus and key events behave as they do for a
    // user; the keyboard tests check QApplication::focusWidget(). Widgets created with it as
    // parent are deleted together with it.
    std::unique_ptr<QWidget> window()
    {
        auto window = std::make_unique<QWidget>();
        window->resize(1100, 820);
        window->show();
        QApplication::setActiveWindow(window.get());
        return window;
    }

    // Opens the start dialog in `window`; the answer lands in `answer` once it closes.
    // Where a dialog writes its answer. A dialog left open at the end of a test finishes later, from
    // the event loop, so the slot outlives the test function.
    std::list<std::optional<std::optional<RecordingStart>>> m_answers;
    // The outer optional says whether the dialog has closed, the inner one whether it gave a start
    // or was cancelled. A list is used because its elements keep their address when more are
    // added; in a vector, a dialog still open could write through a dangling pointer.
    std::optional<std::optional<RecordingStart>>& answerSlot() { return m_answers.emplace_back(); }

    // The coroutine runs up to its first suspension during the call, so the dialog is already the
    // top sheet when it is looked up below. Everything is passed as a parameter and not captured:
    // parameters are kept in the coroutine's frame, while captures would die with the temporary
    // lambda. The task is dropped on purpose, and the coroutine continues until the dialog closes.
    RecordingStartDialog* openDialog(QWidget* window, std::optional<std::optional<RecordingStart>>& answer,
        std::optional<QString> projectId = std::nullopt)
    {
        [](transport::PinnedConnection connection, QWidget* window, std::optional<QString> projectId,
            std::optional<std::optional<RecordingStart>>* out) -> QCoro::Task<> {
            *out = co_await showRecordingStartDialog(std::move(connection), window, std::move(projectId));
        }(connection(), window, std::move(projectId), &answer);
        auto* dialog = qobject_cast<RecordingStartDialog*>(controls::ModalSheet::topSheet(window));
        // QVERIFY returns from the enclosing function without a value, which a function returning
        // a pointer cannot do, hence the small lambda. A failure is recorded but the null pointer
        // is still returned, so callers check it again.
        [&] { QVERIFY(dialog); }();
        return dialog;
    }

    // The session is declared last and so destroyed first, while the clock it reads and the folder
    // it writes to still exist. The capture pointer is not owned; the session owns the object.
    struct LiveRig {
        std::unique_ptr<QTemporaryDir> kept;
        qint64 clock = 100000;
        mebrix::testing::ScriptedMicCapture* capture = nullptr;
        std::unique_ptr<recording::RecordingSession> session;
    };

    // A real session to the emulator on a scripted capture and a clock the test moves; local
    // copies go to a folder of the rig's own unless `keptFolder` names another.
    std::unique_ptr<LiveRig> liveRig(std::optional<QString> keptFolder = std::nullopt)
    {
        // The rig lives on the heap so that its address stays the same when the unique_ptr is
        // returned. The clock function below keeps that raw address.
        auto rig = std::make_unique<LiveRig>();
        rig->kept = std::make_unique<QTemporaryDir>();
        auto own = std::make_unique<mebrix::testing::ScriptedMicCapture>();
        rig->capture = own.get();
        auto deps = recording::RecordingSession::Dependencies::defaults();
        deps.ownTicker = false;
        // The session reads this number instead of the system's clock. Time passes for it only
        // when a test adds to the value, and the effect shows at the next tick().
        deps.monotonicMs = [raw = rig.get()] { return raw->clock; };
        deps.keptFolder = keptFolder.value_or(rig->kept->path());
        deps.keptUser = u"anna.schmidt"_s;
        rig->session = std::make_unique<recording::RecordingSession>(connection(), std::move(own), deps);
        return rig;
    }

    // A sentence is 30 loud chunks followed by 30 quiet ones, 0.6 s each, because the pause is
    // what ends a sentence for the emulator. The index is passed by reference so the wave runs on
    // over several calls. All chunks are pushed at once: 14 sentences are 840 chunks or 16.8 s of
    // audio, without waiting that long.
    static void speak(mebrix::testing::ScriptedMicCapture* capture, int& index, int sentences)
    {
        for (int sentence = 0; sentence < sentences; ++sentence)
            for (int i = 0; i < 60; ++i, ++index)
                capture->push(chunk(index, i < 30));
    }

private Q_SLOTS:
    // The settings are loaded and installed before any widget is built, and the light German look
    // is the baseline for the tests; the live recording test compares the dot with a colour of
    // this theme.
    void initTestCase()
    {
        m_emulator = std::make_unique<Emulator>();
        QVERIFY2(m_emulator->start(), qPrintable(m_emulator->error()));
        m_store = std::make_shared<settings::InMemoryKeyValueStore>();
        m_settings = QCoro::waitFor(settings::SettingsService::load(m_store));
        settings::SettingsScope::install(m_settings.get());
        widgets::registerBundledFonts();
        const theme::MebrixTheme light { theme::MebrixColors::light(), false };
        theme::CurrentTheme::instance().setTheme(light);
        widgets::applyApplicationTheme(light);
    }

    // The scope holds a plain pointer to the settings, so it is cleared before the object is
    // deleted.
    void cleanupTestCase()
    {
        settings::SettingsScope::install(nullptr);
        m_settings.reset();
        m_emulator.reset();
    }

    // Several tests end in English, store a microphone or tell the emulator to drop streams.
    // Without this each would leak into the next test or data row. The short interval of the event
    // stream keeps the waits for fragments brief.
    void init()
    {
        m_emulator->reset();
        m_emulator->control("POST", u"/recording/reset"_s, QJsonObject {});
        m_emulator->control("POST", u"/recording/sse"_s, QJsonObject { { u"interval"_s, 0.05 } });
        m_settings->setMicrophoneId(std::nullopt);
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
    }

    // The rows fix three rules: parts of a second are cut off and not rounded, negative times show
    // as zero, and minutes do not roll over into hours, so 3725 s is 62 min 5 s and three digits
    // appear from 100 minutes on.
    void clock_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("expected");
        QTest::newRow("start") << qint64(0) << u"00:00"_s;
        QTest::newRow("below a second") << qint64(999) << u"00:00"_s;
        QTest::newRow("59 s") << qint64(59999) << u"00:59"_s;
        QTest::newRow("a minute") << qint64(60000) << u"01:00"_s;
        QTest::newRow("1 h 2 min 5 s") << qint64((3600 + 125) * 1000) << u"62:05"_s;
        QTest::newRow("75 min 3 s") << qint64((75 * 60 + 3) * 1000) << u"75:03"_s;
        QTest::newRow("over 100 min") << qint64((123 * 60 + 9) * 1000) << u"123:09"_s;
        QTest::newRow("negative") << qint64(-5000) << u"00:00"_s;
    }

    void clock()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, expected);
        QCOMPARE(formatRecordingClock(std::chrono::milliseconds(ms)), expected);
    }

    // The first path alone decides, and a later file does not rescue or spoil it. The extension is
    // read from the file name without regard to case, not from a folder name, and a backslash
    // separates folders as well, so a Windows path is named by its last part here too.
    void dropRule_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("accepted");
        QTest::addColumn<QString>("rejected");
        QTest::newRow("wav") << QStringList { u"/home/a/talk.wav"_s } << u"/home/a/talk.wav"_s << QString();
        QTest::newRow("capital WAV") << QStringList { u"/x/TALK.WAV"_s } << u"/x/TALK.WAV"_s << QString();
        QTest::newRow("opus") << QStringList { u"/x/a.opus"_s } << u"/x/a.opus"_s << QString();
        QTest::newRow("oga") << QStringList { u"/x/a.oga"_s } << u"/x/a.oga"_s << QString();
        QTest::newRow("txt") << QStringList { u"/x/notes.txt"_s } << QString() << u"notes.txt"_s;
        QTest::newRow("windows path")
            << QStringList { u"C:\\Users\\b\\plan.docx"_s } << QString() << u"plan.docx"_s;
        QTest::newRow("no extension") << QStringList { u"/x/README"_s } << QString() << u"README"_s;
        QTest::newRow("wav in the folder name only")
            << QStringList { u"/x.wav/clip"_s } << QString() << u"clip"_s;
        QTest::newRow("two files, first counts")
            << QStringList { u"/x/a.mp3"_s, u"/x/b.txt"_s } << u"/x/a.mp3"_s << QString();
        QTest::newRow("two files, first rejected")
            << QStringList { u"/x/b.txt"_s, u"/x/a.mp3"_s } << QString() << u"b.txt"_s;
    }

    void dropRule()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, accepted);
        QFETCH(QString, rejected);
        // Absence is mapped to an empty string so that a row can express it. Because both fields
        // are compared in each row, an accepted file must not also be reported as rejected.
        const TakenAudioFile taken = takeAudioFile(paths);
        QCOMPARE(taken.accepted.value_or(QString()), accepted);
        QCOMPARE(taken.rejectedName.value_or(QString()), rejected);
    }

    // Tab to the project, choose it by typing, Tab to start, Enter: a live recording in that project.
    void dialogByKeyboard()
    {
        // The slot is taken before the dialog opens and belongs to the test class, because the
        // dialog's coroutine writes to it whenever the dialog closes, possibly after this function
        // has returned.
        auto& answer = answerSlot();
        auto win = window();
        RecordingStartDialog* dialog = openDialog(win.get(), answer);
        QVERIFY(dialog);
        // The projects come from the emulator over the network, so the list has to be loaded
        // before a target can be picked from it.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->projectPicker()->isLoaded(), 15000);
        QVERIFY(!dialog->projectPicker()->projects().isEmpty());
        const knowledge::Project target = dialog->projectPicker()->projects().last();
        QCOMPARE(dialog->projectPicker()->field()->currentText(), u"Kein Projekt"_s);

        QTRY_VERIFY(dialog->microphonePicker()->dropdown()->hasFocus());
        // The number of Tab presses is bounded, so a field that cannot be reached by keyboard
        // fails the comparison below instead of looping for ever. Reaching it does not depend on
        // how many controls lie in between, up to ten.
        for (int i = 0; i < 10 && QApplication::focusWidget() != dialog->projectPicker()->field(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog->projectPicker()->field());
        QTest::keyClick(dialog->projectPicker()->field(), Qt::Key_Space);
        controls::SearchableSelectDialog* select = nullptr;
        // The assignment sits inside the retried condition, so the top sheet is looked up again on
        // each try. Until the selection has opened, the cast gives null because the start dialog
        // is still the top sheet.
        QTRY_VERIFY((select
            = qobject_cast<controls::SearchableSelectDialog*>(controls::ModalSheet::topSheet(win.get()))));
        QCOMPARE(select->visibleValues().first(), QString()); // "Kein Projekt" first
        QTest::keyClicks(QApplication::focusWidget(), target.name);
        // value(0) gives an empty string when the filter leaves no entry, where first() would need
        // one; the condition can therefore be polled while the list changes.
        QTRY_COMPARE(select->visibleValues().value(0), target.id);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(dialog->projectId(), std::optional<QString>(target.id));
        QTRY_COMPARE(dialog->projectPicker()->field()->currentText(), target.name);

        for (int i = 0; i < 12 && QApplication::focusWidget() != dialog->startButton(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog->startButton());
        QTest::keyClick(dialog->startButton(), Qt::Key_Return);
        QTRY_VERIFY(answer.has_value());
        QVERIFY(answer->has_value());
        // The first star opens the optional for "closed", the second the one for "started". The
        // second field stays empty because no file was chosen, which makes this a live recording.
        QCOMPARE(**answer, (RecordingStart { target.id, std::nullopt }));
    }

    void cancelGivesNoAnswer()
    {
        // The dialog is opened with a project already set, to show that cancelling discards it.
        // The outer optional is filled and the inner one is empty, so a cancelled dialog can be
        // told from one still open.
        auto& answer = answerSlot();
        auto win = window();
        RecordingStartDialog* dialog = openDialog(win.get(), answer, u"prj-none"_s);
        QVERIFY(dialog);
        QTest::keyClick(dialog->cancelButton(), Qt::Key_Space);
        QTRY_VERIFY(answer.has_value());
        QVERIFY(!answer->has_value());
    }

    // Real drop events on the dialog: a text file is named and the dialog stays; then a WAV closes it.
    void dropOnDialog()
    {
        auto& answer = answerSlot();
        auto win = window();
        RecordingStartDialog* dialog = openDialog(win.get(), answer);
        QVERIFY(dialog);
        // The WAV in second place must not be taken, because the first file decides. Neither file
        // is created, so acceptance in this test rests on the names alone.
        dropFiles(dialog, { u"/tmp/Protokoll.txt"_s, u"/tmp/ok.wav"_s });
        QVERIFY(!dialog->dropArea()->isDragging());
        QVERIFY(dialog->dropArea()->rejectionLabel()->isVisible());
        QCOMPARE(dialog->dropArea()->rejectionLabel()->text(),
            u"Protokoll.txt: Dieses Format wird nicht unterstützt."_s);
        QVERIFY(!answer.has_value());
        QVERIFY(!dialog->isFinished());

        QMimeData data;
        data.setUrls({ QUrl::fromLocalFile(u"/tmp/x.mp3"_s) });
        // Built by hand instead of through dropFiles, since this part looks at the state between
        // entering and leaving. The highlight must go away again when the drag leaves without a
        // drop.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dialog, &enter);
        QVERIFY(enter.isAccepted());
        QVERIFY(dialog->dropArea()->isDragging());
        QDragLeaveEvent leave;
        QApplication::sendEvent(dialog, &leave);
        QVERIFY(!dialog->dropArea()->isDragging());

        dropFiles(dialog, { u"/tmp/Sitzung.WAV"_s });
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(**answer, (RecordingStart { std::nullopt, u"/tmp/Sitzung.WAV"_s }));
    }

    // The devices of the test sound server; a stored device that is gone shows the default and the warning.
    void microphoneList()
    {
        // Stored before the picker exists, because the picker compares the stored id with the
        // device list while loading. The unknown id must still be in the settings for the warning
        // to appear.
        m_settings->setMicrophoneId(u"no-such-device"_s);
        auto win = window();
        auto* picker = new MicrophonePicker(false, true, win.get());
        QTRY_VERIFY_WITH_TIMEOUT(picker->isLoaded(), 15000);
        QVERIFY2(!picker->devices().isEmpty(), "the test sound server offers a microphone");
        // One entry more than there are devices: index 0 is the system default, so device n sits
        // at index n + 1.
        QCOMPARE(picker->dropdown()->count(), picker->devices().size() + 1);
        QCOMPARE(picker->dropdown()->itemText(0), u"Systemstandard"_s);
        QCOMPARE(picker->dropdown()->currentIndex(), 0);
        QVERIFY(!picker->warning()->isHidden());
        QVERIFY(picker->emptyNote()->isHidden());

        // Choosing a device stores it; "System default" stores none.
        picker->dropdown()->setCurrentIndex(1);
        // Qt emits activated only when a user picks an entry, not when the index is set from code.
        // The test therefore sends the signal itself, and the picker stores the choice on it.
        Q_EMIT picker->dropdown()->activated(1);
        QCOMPARE(m_settings->microphoneId(), std::optional<QString>(picker->devices().first().id));
        QVERIFY(picker->warning()->isHidden());
        // Sent without moving the dropdown, which still stands on the device. The index that comes
        // with the signal is what counts.
        Q_EMIT picker->dropdown()->activated(0);
        QCOMPARE(m_settings->microphoneId(), std::nullopt);
    }

    void microphoneListFails()
    {
        auto win = window();
        // The device list is passed in as a function, which lets the test replace the sound server
        // by one that fails. The picker must still finish loading, with the default entry alone.
        auto* picker = new MicrophonePicker(
            false, true, win.get(), []() -> QCoro::Task<QList<recording::AudioInputDevice>> {
                throw recording::MicUnavailableException(u"no server"_s);
                // Never reached, but it makes the lambda a coroutine. The exception is then stored
                // in the task and appears when the picker awaits it; without this line it would be
                // thrown out of the call itself.
                co_return {};
            });
        QTRY_VERIFY(picker->isLoaded());
        QCOMPARE(picker->dropdown()->count(), 1);
        QVERIFY(!picker->emptyNote()->isHidden());
        QCOMPARE(picker->emptyNote()->text(), u"Kein Mikrofon gefunden"_s);
    }

    // Every control of the dialog has a name in both languages.
    void dialogAccessibleNames_data()
    {
        // The expected names are listed in the same order as the controls in the test function and
        // are matched by position, so a new control has to be added at the same place in both
        // languages and in that list.
        QTest::addColumn<settings::AppLanguage>("language");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("systemAudioHint");
        QTest::newRow("de")
            << settings::AppLanguage::german
            << QStringList { u"Neue Aufnahme"_s, u"Mikrofon"_s, u"Transkriptsprache"_s, u"Projekt"_s,
                   u"Systemton mitaufnehmen"_s, u"Datei auswählen"_s, u"Abbrechen"_s, u"Aufnahme starten"_s }
            << u"Nimmt zusätzlich auf, was dieser PC abspielt, also auch die Gegenseite in Teams, Zoom oder Meet."_s;
        QTest::newRow("en")
            << settings::AppLanguage::english
            << QStringList { u"New recording"_s, u"Microphone"_s, u"Transcript language"_s, u"Project"_s,
                   u"Record system audio"_s, u"Choose file"_s, u"Cancel"_s, u"Start recording"_s }
            << u"Also records what this PC plays, including the far side in Teams, Zoom or Meet."_s;
    }

    void dialogAccessibleNames()
    {
        QFETCH(settings::AppLanguage, language);
        QFETCH(QStringList, expected);
        QFETCH(QString, systemAudioHint);
        l10n::ActiveLanguage::instance().setSetting(language);
        auto& answer = answerSlot();
        auto win = window();
        RecordingStartDialog* dialog = openDialog(win.get(), answer);
        QVERIFY(dialog);
        // The card stands first because its accessible name is the title of the dialog. The order
        // must stay that of the expected names.
        const QList<QWidget*> controls { dialog->card(), dialog->microphonePicker()->dropdown(),
            dialog->languagePicker()->dropdown(), dialog->projectPicker()->field(),
            dialog->systemAudioSwitch(), dialog->dropArea()->chooseButton(), dialog->cancelButton(),
            dialog->startButton() };
        // One match among the spoken names is enough, since a combo box may be named by its label.
        // On failure the message lists what was found and what is missing, as the position alone
        // would not say which control it was.
        for (int i = 0; i < controls.size(); ++i)
            QVERIFY2(spokenNames(controls.at(i)).contains(expected.at(i)),
                qPrintable(spokenNames(controls.at(i)).join(u" | "_s) + u" lacks "_s + expected.at(i)));
        // The switch says what it records, on screen and to the screen reader.
        QVERIFY(dialog->systemAudioHint()->isVisible());
        QCOMPARE(dialog->systemAudioHint()->text(), systemAudioHint);
        // The description is read straight from the accessible interface, separately from the
        // name, so the visible hint and the spoken one cannot drift apart unnoticed.
        QCOMPARE(QAccessible::queryAccessibleInterface(dialog->systemAudioSwitch())
                     ->text(QAccessible::Description),
            systemAudioHint);
    }

    // A recording to the emulator: connecting, recording with a running clock, fragments that type
    // themselves once, the list following unless scrolled away, stop busy while finishing.
    void liveRecording()
    {
        // The rig comes before the window, so the view is gone before the session it watches. The
        // window is kept low, at 420 pixels, so that a moderate number of fragments is enough to
        // make the list scroll.
        auto rig = liveRig();
        auto win = window();
        auto* view = new LiveRecordingView(rig->session.get(), win.get());
        win->setLayout(new QVBoxLayout);
        win->layout()->addWidget(view);
        win->resize(900, 420);
        LiveRecordingBar* bar = view->bar();
        LiveTranscriptView* transcript = view->transcript();
        QVERIFY(transcript->isEmptyShown());
        QCOMPARE(transcript->emptyNote()->text(),
            u"Das Transkript erscheint hier, sobald die erste Sprechpause erkannt wurde."_s);

        QStringList states;
        // The connecting phase is over by the time run() returns, so its label can only be caught
        // while the signal is sent. The connection is made after the view was built; Qt calls
        // slots in the order they were connected, so a label the bar updates on this signal is
        // already current.
        connect(rig->session.get(), &recording::RecordingSession::changed, bar,
            [&] { states.append(bar->stateLabel()->text()); });
        const auto result = run(rig->session->start(u"de"_s, u"Runde"_s, std::nullopt, std::nullopt));
        QCOMPARE(result.outcome, recording::RecordingStartOutcome::started);
        QVERIFY(states.contains(u"Verbindung wird aufgebaut"_s));
        QCOMPARE(bar->stateLabel()->text(), u"Aufnahme läuft"_s);
        QCOMPARE(bar->dot()->color(), theme::colors().error);
        QCOMPARE(bar->clockLabel()->text(), u"00:00"_s);
        QVERIFY(bar->stopButton()->isEnabled());
        QVERIFY(bar->pauseButton()->isHidden()); // not hybrid
        QVERIFY(bar->errorCard()->isHidden());
        QVERIFY(bar->sampleRateWarning()->isHidden());

        // 65 s on the rig's clock must read 01:05. This holds only as long as the device has not
        // reported a duration of its own, which then takes precedence over the local clock.
        rig->clock += 65000;
        rig->session->tick();
        if (!rig->session->applianceDuration())
            QCOMPARE(bar->clockLabel()->text(), u"01:05"_s);

        int index = 0;
        speak(rig->capture, index, 2);
        QTRY_VERIFY_WITH_TIMEOUT(transcript->entryCount() >= 1, 15000);
        QVERIFY(!transcript->isEmptyShown());
        // The clock now shows the appliance's duration.
        QTRY_VERIFY(rig->session->applianceDuration());
        // The label is brought up to date by a tick, and ticks are the test's job here. Without
        // this call it could still show an older duration than the one it is compared with.
        rig->session->tick();
        QCOMPARE(bar->clockLabel()->text(), formatRecordingClock(*rig->session->applianceDuration()));

        // Fragments after the first status type themselves out, each once.
        speak(rig->capture, index, 1);
        const int before = transcript->entryCount();
        QTRY_VERIFY_WITH_TIMEOUT(transcript->entryCount() > before, 15000);
        // The keys and the fragments are parallel lists, so the last key belongs to the last
        // fragment, whose text is compared below.
        const QString fresh = rig->session->fragmentKeys().last();
        QVERIFY(rig->session->animates(fresh));
        controls::TypewriterText* text = transcript->entryText(fresh);
        QVERIFY(text);
        QCOMPARE(text->text(), rig->session->fragments().last().text);
        // Waits until the text has typed itself out completely. The tick after it must then leave
        // both the widget and its progress as they are: the same pointer shows that the entry was
        // not rebuilt, which would start the typing again.
        QTRY_COMPARE(text->progress(), 1.0);
        rig->session->tick();
        QCOMPARE(transcript->entryText(fresh), text);
        QCOMPARE(text->progress(), 1.0);

        // Enough text to scroll: the list follows the newest fragment.
        speak(rig->capture, index, 14);
        // Eight further entries are required although 14 sentences were spoken, so the test goes
        // on as soon as there is enough to scroll.
        QTRY_VERIFY_WITH_TIMEOUT(transcript->entryCount() >= before + 8, 20000);
        QScrollBar* scroll = transcript->scrollArea()->verticalScrollBar();
        // A list that still fits has a maximum of 0, and the comparison below would then hold
        // without any following. The range must be real first.
        QTRY_VERIFY(scroll->maximum() > 0);
        QTRY_COMPARE(scroll->value(), scroll->maximum());
        QVERIFY(transcript->isFollowing());

        // Scrolled away: new fragments do not pull the list back.
        scroll->setValue(0);
        QVERIFY(!transcript->isFollowing());
        // Taken after scrolling away, so the wait below proves that a new fragment arrived while
        // the list was not following.
        const int count = transcript->entryCount();
        speak(rig->capture, index, 3);
        QTRY_VERIFY_WITH_TIMEOUT(transcript->entryCount() > count, 15000);
        // Gives a delayed scroll the time to happen. Checked at once, a jump that comes with the
        // next layout pass would go unnoticed.
        QTest::qWait(100);
        QCOMPARE(scroll->value(), 0);
        // Back at the end: it follows again.
        scroll->setValue(scroll->maximum());
        QVERIFY(transcript->isFollowing());

        // Stop: busy while finishing, then idle.
        QStringList stopStates;
        QList<bool> busy;
        // The finishing phase is as short-lived as the connecting one, so label and button are
        // recorded at each change. The button must be busy and disabled at the same moment at
        // least once, which keeps a second press from counting.
        connect(rig->session.get(), &recording::RecordingSession::changed, bar, [&] {
            stopStates.append(bar->stateLabel()->text());
            busy.append(bar->stopButton()->isBusy() && !bar->stopButton()->isEnabled());
        });
        // The stop is started by the key press and goes on in the event loop, so the idle phase
        // has to be waited for.
        QTest::keyClick(bar->stopButton(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(rig->session->phase(), recording::RecordingPhase::idle, 15000);
        QVERIFY(stopStates.contains(u"Aufnahme wird abgeschlossen"_s));
        QVERIFY(busy.contains(true));
        QVERIFY(!rig->session->error());
    }

    // The meeting screen of the meeting being recorded shows the live view in place of player and
    // transcript; once stopped it shows the meeting as the device has it.
    void meetingScreenWhileRecording()
    {
        auto win = window();
        auto* layout = new QVBoxLayout(win.get());
        auto* rights = new RightsScope(win.get());
        // The rights are fetched from the emulator and set before the meeting screen is built
        // beneath the same window.
        rights->setRights(run(rights::RightsClient(connection()).me()));
        QTemporaryDir kept;
        mebrix::testing::ScriptedMicCapture* capture = nullptr;
        auto* scope = new RecordingScope(win.get(), connection(), u"anna.schmidt"_s);
        // Set before the session is first asked for, because the scope builds the session through
        // this factory. The factory also fills the capture pointer, which the test needs to speak.
        // Unlike in the rigs, the session keeps its own ticker and the real clock.
        scope->setSessionFactory([&](transport::PinnedConnection c) {
            auto own = std::make_unique<mebrix::testing::ScriptedMicCapture>();
            capture = own.get();
            auto deps = recording::RecordingSession::Dependencies::defaults();
            deps.keptFolder = kept.path();
            deps.keptUser = u"anna.schmidt"_s;
            return std::make_unique<recording::RecordingSession>(c, std::move(own), deps);
        });
        recording::RecordingSession* session = scope->session();
        const auto result = run(session->start(u"de"_s, u"Live"_s, std::nullopt, std::nullopt));
        QCOMPARE(result.outcome, recording::RecordingStartOutcome::started);

        meetings::Meeting meeting;
        // The meeting carries the id the start returned, which ties the screen to the running
        // session. It is put together by hand with the status "recording", so the different status
        // checked at the end must have come from the device.
        meeting.id = *result.meetingId;
        meeting.title = u"Live"_s;
        meeting.status = meetings::MeetingStatus::recording;
        meeting.createdAt = QDateTime::currentDateTime();
        MeetingDetailInputs inputs;
        inputs.connection = connection();
        inputs.meeting = meeting;
        auto* screen = new MeetingDetailScreen(std::move(inputs), win.get());
        layout->addWidget(screen);
        screen->show();
        // Waited for, since the screen may find the running session only after events are
        // processed. From then on the live view replaces the player, the transcript and the stage
        // card together.
        QTRY_VERIFY(screen->isRecordingLive());
        QVERIFY(screen->liveView()->isVisible());
        QVERIFY(!screen->audioCard()->isVisible());
        QVERIFY(!screen->split()->isVisible());
        QVERIFY(!screen->stageCard()->isVisible());

        int index = 0;
        speak(capture, index, 2);
        QTRY_VERIFY_WITH_TIMEOUT(screen->liveView()->transcript()->entryCount() >= 1, 15000);

        // Once the session is idle the change must reverse completely: the live view goes and the
        // other parts return in the same screen, without it being opened again.
        screen->liveView()->bar()->stopButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(session->phase(), recording::RecordingPhase::idle, 15000);
        QTRY_VERIFY(!screen->isRecordingLive());
        QVERIFY(!screen->liveView()->isVisible());
        QVERIFY(screen->split()->isVisible());
        QVERIFY(screen->audioCard()->isVisible());
        // The screen asks the device again for the finished recording.
        QTRY_VERIFY_WITH_TIMEOUT(screen->meeting().status != meetings::MeetingStatus::recording, 15000);
    }

    // The stream to the device breaks: the bar says what happened (the stream broke, the recording
    // goes on here, the live transcript pauses) and shows no network error card, since the device
    // still answers; the clock keeps running; a stop clears the note.
    void brokenStreamGoesOnHere()
    {
        // Set before the recording starts, so it applies to the stream that start() opens. The 40
        // chunks pushed later are twice the number after which the emulator hangs up.
        m_emulator->control(
            "POST", u"/recording/behaviour"_s, QJsonObject { { u"drop_after_frames"_s, 20 } });
        auto rig = liveRig();
        auto win = window();
        auto* view = new LiveRecordingView(rig->session.get(), win.get());
        view->show();
        LiveRecordingBar* bar = view->bar();
        const auto result = run(rig->session->start(u"de"_s, u"Funkloch"_s, std::nullopt, std::nullopt));
        QCOMPARE(result.outcome, recording::RecordingStartOutcome::started);
        for (int i = 0; i < 40; ++i)
            rig->capture->push(chunk(i, i % 2));
        QTRY_VERIFY_WITH_TIMEOUT(rig->session->streamBroken(), 10000);
        // The break itself is seen through the session, and the note must already be visible then;
        // it is checked without a further wait.
        QVERIFY(bar->localNote()->isVisible());
        QCOMPARE(bar->localNote()->text(),
            u"Die Übertragung zum Gerät ist abgebrochen. Die Aufnahme läuft auf diesem Computer weiter; "
            u"das Live-Transkript pausiert."_s);
        QVERIFY(bar->errorCard()->isHidden());
        QCOMPARE(bar->stateLabel()->text(), u"Aufnahme läuft"_s);
        // Switching the language must translate a note that is already on screen, without another
        // event from the session.
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::english);
        QCOMPARE(bar->localNote()->text(),
            u"The stream to the device broke. The recording continues on this computer; the live "
            u"transcript is paused."_s);
        // The device's duration stands still; the clock goes on with the recording here.
        const QString frozen = formatRecordingClock(rig->session->elapsed());
        // The wait is longer than two seconds, so a clock that runs has to show a later second.
        // The two texts can be compared as strings because both have two digits for the minutes,
        // where alphabetical order is also the order in time.
        QTest::qWait(2100);
        rig->session->tick();
        QVERIFY2(
            bar->clockLabel()->text() > frozen, qPrintable(bar->clockLabel()->text() + u" vs "_s + frozen));

        run(rig->session->stop());
        QVERIFY(bar->errorCard()->isHidden());
        QVERIFY(bar->localNote()->isHidden());
        // After the stop the session is idle and there is nothing to end, so the button is
        // disabled and both the note and the error card stay away.
        QVERIFY(!bar->stopButton()->isEnabled());
    }

    // The app-data folder (or the kept folder in it) is read-only, so no local copy can be made;
    // then the device drops the stream: the bar does not promise a copy on this computer, says that
    // nothing is being recorded, and offers to stop, which stops.
    void brokenStreamWithoutLocalCopy_data()
    {
        // The two rows fail at different steps: in the first the folder for the copies cannot be
        // created, in the second it exists but no file can be created inside it. The bar must say
        // the same in both cases.
        QTest::addColumn<bool>("keptFolderExists");
        QTest::newRow("read-only app-data folder") << false;
        QTest::newRow("read-only kept folder") << true;
    }
    void brokenStreamWithoutLocalCopy()
    {
        QFETCH(bool, keptFolderExists);
        QTemporaryDir base;
        // A temporary folder is open to its owner alone. Others need to read and enter it here, or
        // the unprivileged start would already fail on the way in and not at the read-only folder
        // under test.
        QVERIFY(QFile::setPermissions(base.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
                | QFile::ReadGroup | QFile::ExeGroup));
        const QString appData = base.filePath(u"appdata"_s);
        const QString kept = appData + u"/aufnahmen"_s;
        // The folders are created while they are still writable, and the permissions are taken
        // away afterwards. In the other order the inner folder could not be made when the tests
        // run unprivileged.
        QVERIFY(QDir().mkpath(keptFolderExists ? kept : appData));
        const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
            | QFile::ReadGroup | QFile::ExeGroup;
        QVERIFY(QFile::setPermissions(appData, readOnly));
        if (keptFolderExists)
            QVERIFY(QFile::setPermissions(kept, readOnly));
        m_emulator->control(
            "POST", u"/recording/behaviour"_s, QJsonObject { { u"drop_after_frames"_s, 20 } });
        auto rig = liveRig(kept);
        auto win = window();
        auto* view = new LiveRecordingView(rig->session.get(), win.get());
        view->show();
        LiveRecordingBar* bar = view->bar();
        {
            // Needed around the start alone, because that is when the local copy would be created.
            // The recording must start all the same: a missing copy is no reason to refuse it
            // while the device takes the stream.
            const UnprivilegedFiles asUser;
            const auto result
                = run(rig->session->start(u"de"_s, u"Schreibschutz"_s, std::nullopt, std::nullopt));
            QCOMPARE(result.outcome, recording::RecordingStartOutcome::started);
        }
        QCOMPARE(rig->session->localCopyHealth(), recording::LocalCopyHealth::none);
        QVERIFY(!rig->session->localRecording());
        // Before the break nothing needs saying: the device gets the stream.
        QVERIFY(bar->localNote()->isHidden());
        QVERIFY(bar->stopNothingKeptButton()->isHidden());
        for (int i = 0; i < 40; ++i)
            rig->capture->push(chunk(i, i % 2));
        // Only now do the two losses come together. Each on its own leaves the audio in one place;
        // with the copy missing and the stream broken, the state label has to change as well.
        QTRY_VERIFY_WITH_TIMEOUT(rig->session->streamBroken(), 10000);
        QVERIFY(bar->localNote()->isVisible());
        QCOMPARE(bar->localNote()->text(),
            u"Die Übertragung zum Gerät ist abgebrochen, und auf diesem Computer ließ sich keine Kopie "
            u"anlegen (zum Beispiel, weil der Ordner schreibgeschützt ist). Es wird nichts aufgezeichnet; "
            u"beenden Sie die Aufnahme."_s);
        QVERIFY(!bar->localNote()->text().contains(u"weiter"_s));
        QCOMPARE(bar->stateLabel()->text(), u"Es wird nichts aufgezeichnet"_s);
        QVERIFY(bar->stopNothingKeptButton()->isVisible());
        // This button appears only when nothing is kept anywhere, beside the bar's usual stop
        // button. Both its label and the note must follow a change of language.
        QCOMPARE(bar->stopNothingKeptButton()->label(), u"Jetzt beenden"_s);
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::english);
        QCOMPARE(bar->localNote()->text(),
            u"The stream to the device broke, and no copy could be created on this computer (for example, "
            u"because the folder is read-only). Nothing is being recorded; please stop the recording."_s);
        QCOMPARE(bar->stateLabel()->text(), u"Nothing is being recorded"_s);
        QCOMPARE(bar->stopNothingKeptButton()->label(), u"Stop now"_s);

        QTest::keyClick(bar->stopNothingKeptButton(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(rig->session->phase(), recording::RecordingPhase::idle, 30000);
        QVERIFY(bar->localNote()->isHidden());
        QVERIFY(bar->stopNothingKeptButton()->isHidden());
        // A folder that does not exist lists as empty, so this check covers both rows: nothing may
        // have been left behind, neither audio nor accompanying files.
        QVERIFY(QDir(kept).entryList(QDir::Files).isEmpty());
    }

    // The stream broke and the recording goes on into the local copy, until a write of the copy
    // fails (a real EFBIG: the process may grow no file beyond the limit): the bar stops promising
    // the copy, says nothing more is recorded, and offers to stop; the copy keeps what it got.
    void failingLocalWriteFlipsTheBar()
    {
        m_emulator->control(
            "POST", u"/recording/behaviour"_s, QJsonObject { { u"drop_after_frames"_s, 20 } });
        auto rig = liveRig();
        auto win = window();
        auto* view = new LiveRecordingView(rig->session.get(), win.get());
        view->show();
        LiveRecordingBar* bar = view->bar();
        const auto result = run(rig->session->start(u"de"_s, u"Platte voll"_s, std::nullopt, std::nullopt));
        QCOMPARE(result.outcome, recording::RecordingStartOutcome::started);
        int index = 0;
        // The index is kept outside the loop because the later batches carry on from it, so the
        // wave has no jump between them.
        for (; index < 40; ++index)
            rig->capture->push(chunk(index, index % 2));
        QTRY_VERIFY_WITH_TIMEOUT(rig->session->streamBroken(), 10000);
        QCOMPARE(rig->session->localCopyHealth(), recording::LocalCopyHealth::writing);
        // The counterpart to the state after the failure: while the copy is being written the bar
        // promises it, and the extra stop button stays hidden.
        QVERIFY(bar->localNote()->text().contains(u"läuft auf diesem Computer weiter"_s));
        QVERIFY(bar->stopNothingKeptButton()->isHidden());
        QCOMPARE(bar->stateLabel()->text(), u"Aufnahme läuft"_s);

        const QString wav = rig->session->localRecording()->path;
        {
            // 2000 bytes leave room for about three more chunks of 640 bytes. The 20 chunks pushed
            // next are 12800 bytes, so the writer must run into the limit whatever its buffering.
            const FileSizeLimit limit(QFileInfo(wav).size() + 2000);
            for (int i = 0; i < 20; ++i, ++index)
                rig->capture->push(chunk(index, index % 2));
            // The wait belongs inside the block. If the limit were lifted before the writer had
            // met it, the remaining writes would succeed and the copy would not fail at all.
            QTRY_COMPARE_WITH_TIMEOUT(
                rig->session->localCopyHealth(), recording::LocalCopyHealth::stopped, 10000);
        }
        // The failure reaches the session as a queued signal, a moment after the writer saw it.
        QTRY_COMPARE(bar->localNote()->text(),
            u"Die Übertragung zum Gerät ist abgebrochen, und die Kopie auf diesem Computer ließ sich nicht "
            u"weiterschreiben (zum Beispiel, weil der Speicher voll ist). Es wird nichts mehr aufgezeichnet; "
            u"beenden Sie die Aufnahme."_s);
        QVERIFY(bar->localNote()->isVisible());
        QCOMPARE(bar->stateLabel()->text(), u"Es wird nichts aufgezeichnet"_s);
        QVERIFY(bar->stopNothingKeptButton()->isVisible());
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::english);
        QCOMPARE(bar->localNote()->text(),
            u"The stream to the device broke, and the copy on this computer could not be written any further "
            u"(for example, because the disk is full). Nothing more is being recorded; please stop the "
            u"recording."_s);
        // More audio changes nothing: the copy stays stopped.
        for (int i = 0; i < 10; ++i, ++index)
            rig->capture->push(chunk(index, index % 2));
        // The limit is gone by now, so further writes could succeed. The copy stays stopped
        // anyway, because audio added after a gap would give a file with a hole in it.
        QCOMPARE(rig->session->localCopyHealth(), recording::LocalCopyHealth::stopped);

        QTest::keyClick(bar->stopNothingKeptButton(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(rig->session->phase(), recording::RecordingPhase::idle, 30000);
        QVERIFY(bar->localNote()->isHidden());
        // What reached the file is kept, readable, and offered: the device lacks the rest.
        const auto local = keptCopies(rig->kept->path()).forMeeting(*result.meetingId);
        // Looked up afresh from the folder and not from the session, so it shows what a later
        // start of the application would find.
        QVERIFY(local);
        QVERIFY(local->streamBroken);
        QVERIFY(local->needsUpload());
        const QByteArray pcm = recording::WavSpool::readPcm(wav).value_or(QByteArray());
        // 20 chunks of 640 bytes are 12800 bytes, the amount after which the device hung up. More
        // than that shows the copy also holds audio from after the break.
        QVERIFY(pcm.size() > 20 * 640);
        // The audio read back and the header together make up the whole file, so the failed write
        // left no stray bytes behind the readable part.
        QCOMPARE(QFileInfo(wav).size(), recording::WavSpool::kHeaderSize + pcm.size());
    }

    // The device drops the stream 20 frames in; after Stop, with no restart, the meeting's screen
    // says the whole recording is on this computer and offers the upload, and the kept-recordings
    // strip shows it; while the recording runs, neither offers a file that is still written.
    void brokenStreamOffersTheUploadRightAfterStop()
    {
        m_emulator->control(
            "POST", u"/recording/behaviour"_s, QJsonObject { { u"drop_after_frames"_s, 20 } });
        auto rig = liveRig();
        auto win = window();
        auto* layout = new QVBoxLayout(win.get());
        // The strip is built before the recording begins and is not told about it afterwards. What
        // it shows later must come from noticing changes in the kept copies itself.
        auto* strip = new KeptRecordingsBanner(connection(), keptCopies(rig->kept->path()), {}, win.get());
        layout->addWidget(strip);
        const auto result = run(rig->session->start(u"de"_s, u"Abbruch"_s, std::nullopt, std::nullopt));
        QCOMPARE(result.outcome, recording::RecordingStartOutcome::started);
        meetings::Meeting meeting;
        meeting.id = *result.meetingId;
        meeting.title = u"Abbruch"_s;
        meeting.status = meetings::MeetingStatus::recording;
        meeting.createdAt = QDateTime::currentDateTime();
        MeetingDetailInputs inputs;
        inputs.connection = connection();
        inputs.meeting = meeting;
        // Folder and user must be those of the rig, since the screen looks up the copy by both,
        // together with the appliance of the connection.
        inputs.keptFolder = rig->kept->path();
        inputs.keptUser = u"anna.schmidt"_s;
        auto* screen = new MeetingDetailScreen(std::move(inputs), win.get());
        layout->addWidget(screen);
        screen->show();
        for (int i = 0; i < 40; ++i)
            rig->capture->push(chunk(i, i % 2));
        QTRY_VERIFY_WITH_TIMEOUT(rig->session->streamBroken(), 10000);
        // These chunks come after the break, so they reach the local copy and not the device. They
        // are the part that is missing there and the reason an upload is offered.
        for (int i = 40; i < 80; ++i)
            rig->capture->push(chunk(i, i % 2));
        QVERIFY(strip->isHidden());
        QVERIFY(screen->keptCopyNotice()->isHidden());

        run(rig->session->stop());
        // Checked without a retry: strip and notice must be up to date when the stop has finished,
        // not at some later refresh.
        QVERIFY(strip->isVisible());
        QVERIFY(screen->keptCopyNotice()->isVisible());
        QCOMPARE(screen->keptCopyNotice()->label()->text(),
            u"Die ganze Aufnahme dieses Meetings ist auf diesem Computer gespeichert; dem Gerät fehlt ein Teil davon."_s);
        // The notice is shown as plain text, so nothing in it can be read as markup.
        QCOMPARE(screen->keptCopyNotice()->label()->textFormat(), Qt::PlainText);
        QVERIFY(screen->keptCopyNotice()->uploadButton()->isEnabled());
        QCOMPARE(screen->keptCopyNotice()->uploadButton()->label(), u"Aufs Gerät hochladen"_s);
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::english);
        QCOMPARE(screen->keptCopyNotice()->label()->text(),
            u"The whole recording of this meeting is kept on this computer; the device lacks part of it."_s);
        // Gone from both once the copy is gone.
        QVERIFY(keptCopies(rig->kept->path()).remove(meeting.id));
        // The copy was removed through a separate object for the same folder and owner, yet both
        // widgets react at once. They do not depend on which object makes the change.
        QVERIFY(strip->isHidden());
        QVERIFY(screen->keptCopyNotice()->isHidden());
    }

    // The strip and the meeting's screen offer only the signed-in account's copies recorded on this
    // appliance: another user's copy of the same meeting, or the same user's from another
    // appliance, is not offered; the account's own one is.
    void othersCopiesAreNotOffered()
    {
        QTemporaryDir kept;
        // Built by a lambda called on the spot so the finished meeting can be constant. The id
        // comes from a session created on the emulator, so the screen asks about a meeting the
        // device knows.
        const meetings::Meeting meeting = [&] {
            meetings::Meeting m;
            m.id = run(recording::createSession(connection(), std::nullopt, u"Geteilt"_s));
            m.title = u"Geteilt"_s;
            m.createdAt = QDateTime::currentDateTime();
            return m;
        }();
        // Writes the smallest copy worth offering: one chunk, marked as broken off, then finished.
        // The mark is set before finishing, while the writer is still open. A failed check inside
        // returns from this lambda only, and the test goes on with the failure recorded.
        const auto keepBroken = [&](const recording::KeptOwner& owner) {
            auto writer = recording::KeptRecordings(kept.path(), owner)
                              .begin(meeting.id, QDateTime::currentDateTime());
            QVERIFY(writer);
            writer->append(chunk(0, true));
            writer->markStreamBroken();
            writer->finish();
        };
        const recording::KeptOwner anna = keptCopies(kept.path()).owner();
        // This copy and the next differ from the account's own in exactly one part each, first the
        // user and then the appliance. That shows both parts are compared, since either difference
        // alone has to hide the copy.
        keepBroken({ anna.appliance, u"bert.mueller"_s });
        keepBroken({ QString(64, u'B'), anna.user });
        auto win = window();
        auto* layout = new QVBoxLayout(win.get());
        auto* strip = new KeptRecordingsBanner(connection(), keptCopies(kept.path()), {}, win.get());
        layout->addWidget(strip);
        MeetingDetailInputs inputs;
        inputs.connection = connection();
        inputs.meeting = meeting;
        inputs.keptFolder = kept.path();
        inputs.keptUser = anna.user;
        auto* screen = new MeetingDetailScreen(std::move(inputs), win.get());
        layout->addWidget(screen);
        screen->show();
        QVERIFY(strip->isHidden());
        QVERIFY(screen->keptCopyNotice()->isHidden());

        // Written while both widgets are already showing, so they have to pick it up without being
        // rebuilt. The count of one shows that the foreign copies still do not add to it.
        keepBroken(anna);
        QVERIFY(strip->isVisible());
        QCOMPARE(strip->pendingCount(), 1);
        QVERIFY(screen->keptCopyNotice()->isVisible());
        // Three copies of the same meeting lie side by side in one folder. Owners must not share a
        // file name, or the later copy would have replaced an earlier one.
        QCOMPARE(QDir(kept.path()).entryList({ u"*.wav"_s }).size(), 3);
    }

    // A hybrid recording over the host's real system-audio channel (on the test sound server): the
    // bar offers Pause; paused, the note says nothing is recorded, the meters rest, and the stream
    // goes on with silence, so the device's duration and the clock keep running; Resume records
    // again. The microphone side is scripted so that loud and paused stretches are exact.
    void hybridPauseAndResume()
    {
        HybridRig rig;
        // No capture is handed over, so the session takes one from the factory in its
        // dependencies. The session is declared after the rig because that factory points into it.
        recording::RecordingSession session(connection(), nullptr, rig.dependencies());
        // A reference to the pointer and not a copy, since the pointer is still null here and is
        // filled when the factory runs.
        mebrix::testing::ScriptedMicCapture*& capture = rig.capture;
        auto win = window();
        auto* view = new LiveRecordingView(&session, win.get());
        win->setLayout(new QVBoxLayout);
        win->layout()->addWidget(view);
        LiveRecordingBar* bar = view->bar();
        SystemAudioLiveControls* controls = bar->hybridControls();
        QVERIFY(bar->pauseButton()->isHidden());
        QVERIFY(controls->isHidden());

        const auto result = run(session.start(u"de"_s, u"Hybrid"_s, std::nullopt, std::nullopt));
        QCOMPARE(result.outcome, recording::RecordingStartOutcome::started);
        // The hybrid controls depend on which capture is in use, so this cast also confirms that
        // the session really records through the hybrid one.
        auto* hybrid = qobject_cast<system_audio::HybridMicCapture*>(session.captureInUse());
        QVERIFY(hybrid);
        QVERIFY(bar->pauseButton()->isVisible());
        QCOMPARE(bar->pauseButton()->label(), u"Pause"_s);
        QVERIFY(controls->isVisible());
        QCOMPARE(controls->modeLabel()->text(), u"Mikrofon und Systemton"_s);
        // Whether system sound can be captured depends on the sound server the test finds, and
        // both outcomes are valid here. The text must match the state the capture reports.
        QCOMPARE(controls->statusLine()->text(),
            hybrid->systemAvailable()
                ? u"Der Ton dieses Meetings wird auf diesem Gerät mitaufgenommen. Bitte informieren Sie die Teilnehmer."_s
                : u"Der Systemton ließ sich nicht erfassen. Es wird nur das Mikrofon aufgenommen."_s);
        QVERIFY(controls->pausedNote()->isHidden());

        // Speech first: the meter moves, the device hears sound.
        int index = 0;
        // Pushes chunks and waits until exactly their bytes have been sent, 640 for each. Exact
        // equality needs the hybrid capture to pass on as much as the microphone delivers, paused
        // or not. Afterwards sentBytes() is a clean border between stretches. Each call starts
        // with its loud part, since the pattern follows the call's own count.
        const auto pushUntilSent = [&](int chunks, bool loud) {
            const qint64 target = session.client()->sentBytes() + qint64(chunks) * 640;
            for (int i = 0; i < chunks; ++i, ++index)
                capture->push(chunk(index, loud && i % 60 < 30));
            QTRY_COMPARE_WITH_TIMEOUT(session.client()->sentBytes(), target, 15000);
        };
        // 100 chunks are 2 s or 64000 bytes, with the loud parts in chunks 0 to 29 and 60 to 89.
        pushUntilSent(100, true);
        QVERIFY(controls->microphoneMeter()->isActive());
        QTRY_VERIFY(controls->microphoneMeter()->fill() > 0);
        // The pictures are extra output for people to look at, written only when the variable is
        // set; an ordinary run skips them.
        if (const QString folder = qEnvironmentVariable("MEBRIX_SHOTS_DIR"); !folder.isEmpty()) {
            QDir().mkpath(folder);
            win->resize(1000, 520);
            QTest::qWait(100);
            QVERIFY(win->grab().save(folder + u"/live-hybrid-de-light.png"_s));
        }

        // Pause by keyboard.
        bar->pauseButton()->setFocus();
        // Space on the focused button pauses at once, so the state, the label, the note and the
        // meters are checked without waiting. The meter must fall to zero and not stay at its last
        // level.
        QTest::keyClick(bar->pauseButton(), Qt::Key_Space);
        QVERIFY(hybrid->isPaused());
        QCOMPARE(bar->pauseButton()->label(), u"Weiter"_s);
        QVERIFY(controls->pausedNote()->isVisible());
        QCOMPARE(controls->pausedNote()->text(),
            u"Pausiert. Es wird nichts aufgenommen, die Verbindung bleibt bestehen."_s);
        QVERIFY(!controls->microphoneMeter()->isActive());
        QVERIFY(!controls->systemMeter()->isActive());
        QCOMPARE(controls->microphoneMeter()->fill(), 0.0);
        if (const QString folder = qEnvironmentVariable("MEBRIX_SHOTS_DIR"); !folder.isEmpty()) {
            QTest::qWait(100);
            QVERIFY(win->grab().save(folder + u"/live-hybrid-paused-de-light.png"_s));
        }
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::english);
        QCOMPARE(controls->pausedNote()->text(),
            u"Paused. Nothing is being recorded, the connection stays open."_s);
        QCOMPARE(bar->pauseButton()->label(), u"Resume"_s);
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);

        // 3 s of loud microphone while paused: the device receives as much silence, and its
        // duration, which the clock shows, goes on.
        QTRY_VERIFY_WITH_TIMEOUT(session.applianceDuration().has_value(), 15000);
        // The earlier push waited for its bytes, so this position marks exactly where the paused
        // audio begins in the stream.
        const qint64 pausedFrom = session.client()->sentBytes();
        pushUntilSent(150, true);
        const qint64 pausedTo = session.client()->sentBytes();
        QCOMPARE(session.phase(), recording::RecordingPhase::recording);
        // Asks the emulator for the audio it holds for this meeting, as 32-bit floats. Each sent
        // sample had two bytes and has four here, so a position in the sent stream is doubled to
        // find it in this array.
        const auto received = [&] {
            return QByteArray::fromBase64(
                m_emulator->control("GET", u"/recording/sessions/"_s + *result.meetingId)
                    .body.toObject()
                    .value(u"float32_base64"_s)
                    .toString()
                    .toLatin1());
        };
        // Sent does not mean received: the emulator may still be reading. Cutting out the paused
        // stretch earlier could give a short piece that passes for the wrong reason.
        QTRY_VERIFY_WITH_TIMEOUT(received().size() >= pausedTo * 2, 15000);
        const QByteArray floats = received();
        const QByteArray paused = floats.mid(pausedFrom * 2, (pausedTo - pausedFrom) * 2);
        // A float of zero consists of four zero bytes, so the stretch is silent exactly when all
        // its bytes are zero. The check after it shows the opposite for the part before the pause,
        // which rules out that the emulator simply received nothing but silence.
        QVERIFY(paused.count('\0') == paused.size());
        QVERIFY(floats.left(pausedFrom * 2).count('\0') < pausedFrom * 2);
        // 16000 samples of two bytes make 32 bytes per millisecond. The 250 chunks so far are
        // 160000 bytes or 5000 ms, which is why the clock must show at least 00:05, of which 3 s
        // were paused.
        QTRY_VERIFY_WITH_TIMEOUT(
            session.applianceDuration() >= std::chrono::milliseconds(pausedTo / 32), 15000);
        session.tick();
        QCOMPARE(bar->clockLabel()->text(), formatRecordingClock(*session.applianceDuration()));
        QVERIFY2(bar->clockLabel()->text() >= u"00:05"_s, qPrintable(bar->clockLabel()->text()));

        // Resume: recorded again.
        QTest::keyClick(bar->pauseButton(), Qt::Key_Space);
        QVERIFY(!hybrid->isPaused());
        QCOMPARE(bar->pauseButton()->label(), u"Pause"_s);
        QVERIFY(controls->pausedNote()->isHidden());
        QVERIFY(controls->microphoneMeter()->isActive());
        // Everything up to here has been sent, so the audio after this position was spoken after
        // resuming. At least one byte that is not zero shows that the microphone is heard again.
        const qint64 resumedFrom = session.client()->sentBytes();
        pushUntilSent(60, true);
        QTRY_VERIFY_WITH_TIMEOUT(received().size() >= session.client()->sentBytes() * 2, 15000);
        QVERIFY(
            received().mid(resumedFrom * 2).count('\0') < (session.client()->sentBytes() - resumedFrom) * 2);

        run(session.stop());
        QVERIFY(!session.error());
        QVERIFY(bar->pauseButton()->isHidden());
        QVERIFY(controls->isHidden());
    }

    // The output whose sound is recorded goes away mid-recording: the bar's status line says only
    // the microphone is recorded now, the system meter rests, and the recording goes on.
    void hybridSystemAudioLost()
    {
        // The test loads and unloads an output of its own, which needs the sound server meant for
        // tests. It is skipped before anything is created.
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test sound server (scripts/with-test-services)");
        // Created before the session so that it exists when the capture starts. It belongs to this
        // test alone, so removing it in the middle of a recording affects nobody else.
        mebrix::testing::OwnSink output(u"livebarlost"_s);
        QVERIFY(output.isLoaded());
        HybridRig rig;
        recording::RecordingSession session(connection(), nullptr, rig.dependencies());
        auto win = window();
        auto* view = new LiveRecordingView(&session, win.get());
        win->setLayout(new QVBoxLayout);
        win->layout()->addWidget(view);
        SystemAudioLiveControls* controls = view->bar()->hybridControls();
        const auto result = run(session.start(u"de"_s, u"Ausgang weg"_s, std::nullopt, std::nullopt));
        QCOMPARE(result.outcome, recording::RecordingStartOutcome::started);
        auto* hybrid = qobject_cast<system_audio::HybridMicCapture*>(session.captureInUse());
        QVERIFY(hybrid);
        QVERIFY(hybrid->systemAvailable());
        QCOMPARE(controls->statusLine()->text(),
            u"Der Ton dieses Meetings wird auf diesem Gerät mitaufgenommen. Bitte informieren Sie die Teilnehmer."_s);
        int index = 0;
        // As in the pause test, a call returns once its bytes have gone out. This also gives the
        // event loop time to run between two batches.
        const auto pushUntilSent = [&](int chunks) {
            const qint64 target = session.client()->sentBytes() + qint64(chunks) * 640;
            for (int i = 0; i < chunks; ++i, ++index)
                rig.capture->push(chunk(index, i % 2));
            QTRY_COMPARE_WITH_TIMEOUT(session.client()->sentBytes(), target, 15000);
        };
        pushUntilSent(20);

        // One batch after this may be too early to notice the loss. The condition below therefore
        // pushes five more chunks at each try, by way of the comma operator, and looks at the
        // state after that.
        output.unload();
        // The loss shows at the next poll, which each microphone chunk makes.
        QTRY_VERIFY_WITH_TIMEOUT((pushUntilSent(5), !hybrid->systemAvailable()), 15000);
        QCOMPARE(controls->statusLine()->text(),
            u"Der Systemton ließ sich nicht erfassen. Es wird nur das Mikrofon aufgenommen."_s);
        QVERIFY(!controls->systemMeter()->isActive());
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::english);
        QCOMPARE(controls->statusLine()->text(),
            u"System audio could not be captured. Only the microphone is being recorded."_s);
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
        // One more second of audio must go out in full, which shows that the microphone alone
        // still feeds the stream after the loss.
        pushUntilSent(50);
        QCOMPARE(session.phase(), recording::RecordingPhase::recording);
        QVERIFY(!session.error());
        run(session.stop());
        QVERIFY(!session.error());
    }

    // The sample-rate warning: a microphone that delivers too slowly is named with both rates; one
    // that only opens late and then keeps pace is not. The client measures on the real clock, so
    // the scripted microphone is paced by it (catching up on late timer ticks).
    void sampleRateWarning_data()
    {
        // The middle row separates lateness from slowness: a start delayed by 1500 ms must not
        // count as missing audio, so the measurement may not begin with the recording itself.
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<double>("pace");
        QTest::addColumn<bool>("warns");
        QTest::newRow("half the rate") << 0 << 0.5 << true;
        QTest::newRow("opens late, then keeps pace") << 1500 << 1.0 << false;
        QTest::newRow("keeps pace") << 0 << 1.0 << false;
    }

    void sampleRateWarning()
    {
        QFETCH(int, delayMs);
        QFETCH(double, pace);
        QFETCH(bool, warns);
        auto rig = liveRig();
        auto win = window();
        auto* view = new LiveRecordingView(rig->session.get(), win.get());
        view->show();
        LiveRecordingBar* bar = view->bar();
        const auto result = run(rig->session->start(u"de"_s, u"Takt"_s, std::nullopt, std::nullopt));
        QCOMPARE(result.outcome, recording::RecordingStartOutcome::started);

        // Started by the first timer tick and not here, so the delay of a late microphone stays
        // outside the paced time.
        QElapsedTimer paced;
        int index = 0;
        // Pushes what is due by now and not one chunk per tick, so late ticks do not slow the
        // microphone down. After 1500 ms, 75 chunks are due at full pace and 37 at half pace,
        // since 37.5 is cut off.
        const auto catchUp = [&] {
            while (index < int(paced.elapsed() * pace / 20))
                rig->capture->push(chunk(index++, false));
        };
        QTimer pacer;
        pacer.setInterval(10);
        connect(&pacer, &QTimer::timeout, this, [&] {
            if (!paced.isValid())
                paced.start();
            catchUp();
        });
        // The timer itself is the context of the delayed call, which is dropped if the timer goes
        // first. The overload is named because start() also exists with an interval.
        QTimer::singleShot(delayMs, &pacer, qOverload<>(&QTimer::start));
        // Validity is tested first, because an elapsed time means nothing before the clock was
        // started.
        QTRY_VERIFY_WITH_TIMEOUT(paced.isValid() && paced.elapsed() >= 1500, 15000);
        // The timer stops first, then the last chunks that are due are added, so that the amount
        // delivered fits the time that has passed when the rate is worked out.
        pacer.stop();
        catchUp();

        // Past the first 4 s of the recording, three checks in a row.
        rig->clock += 5000;
        // The warning needs several bad checks in a row, and each tick makes one. The rig's clock
        // was moved only to get past the opening seconds; it does not change the rate, which comes
        // from real time.
        for (int i = 0; i < 3; ++i)
            rig->session->tick();
        QCOMPARE(rig->session->showSampleRateWarning(), warns);
        QCOMPARE(bar->sampleRateWarning()->isVisible(), warns);
        // The rate as the bar showed it, read between the fixed parts of the text.
        const auto shownRate = [bar](const QString& before, const QString& after) {
            const QString text = bar->sampleRateWarning()->text();
            // A text that does not fit gives -1, and one without a number in the middle gives 0.
            // Both lie outside the accepted range, so a wrong wording fails the same check as a
            // wrong rate.
            if (!text.startsWith(before) || !text.endsWith(after))
                return -1;
            return text.mid(before.size(), text.size() - before.size() - after.size()).toInt();
        };
        if (!warns) {
            const int observed = rig->session->observedSampleRate().value_or(0);
            // A missing measurement counts as 0 and fails too, so a silent "not measured" cannot
            // pass for a good rate. The tolerance is ten per cent, since the pace depends on real
            // timers.
            QVERIFY2(std::abs(observed - 16000) < 1600, qPrintable(QString::number(observed)));
        } else {
            const int observed = shownRate(
                u"Das Mikrofon liefert offenbar eine andere Abtastrate als angefordert (16000 Hz gemeldet, "_s,
                u" Hz gemessen). Die Aufnahme läuft, das Transkript kann aber unbrauchbar werden."_s);
            // Half pace gives about 37 * 320 samples in 1.5 s, close to 7900 Hz. The range around
            // it is wide, because timers on a busy machine shift the result.
            QVERIFY2(observed > 5000 && observed < 11000, qPrintable(bar->sampleRateWarning()->text()));
            l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::english);
            // Read a second time after the change of language, because the measured number has to
            // be put into the translated text as well.
            const int english = shownRate(
                u"The microphone appears to deliver a different sample rate than requested (16000 Hz reported, "_s,
                u" Hz measured). The recording continues, but the transcript may be unusable."_s);
            QVERIFY2(english > 5000 && english < 11000, qPrintable(bar->sampleRateWarning()->text()));
        }
        run(rig->session->stop());
    }

    // The microphone-health line: a stalled device reopened on the default shows "changed" with a
    // close button that acknowledges it; three failed reopens show "lost" without one.
    void micHealthNotice()
    {
        // The plain pointer is taken before the capture moves into the robust one, and is used
        // later to make its start fail. The time is a local number, so stalls and spacings can be
        // passed without waiting.
        auto inner = std::make_unique<mebrix::testing::ScriptedMicCapture>();
        auto* scripted = inner.get();
        qint64 now = 1000;
        recording::RobustMicCapture robust(std::move(inner), { [&now] { return now; }, false });
        auto win = window();
        auto* notice = new MicHealthNotice(&robust, win.get());
        QVERIFY(notice->isHidden());
        run(robust.start(16000, u"usb-1"_s));

        // No chunk was ever pushed, so moving the time one millisecond past the limit is enough
        // for a stall. The tick notices it and begins to reopen, which finishes in the event loop;
        // hence the retried comparison.
        now += recording::RobustMicCapture::kStallMs + 1;
        robust.tick();
        QTRY_COMPARE(robust.health(), recording::MicHealth::switched);
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->headline()->text(), u"Mikrofon gewechselt"_s);
        QVERIFY(notice->closeButton()->isVisible());
        QCOMPARE(accessibleName(notice->closeButton()), u"Schließen"_s);
        // Closing the notice is more than hiding it: it sets the health back to ok, and the line
        // disappears because of that.
        QTest::keyClick(notice->closeButton(), Qt::Key_Space);
        QCOMPARE(robust.health(), recording::MicHealth::ok);
        QVERIFY(notice->isHidden());

        // From here each attempt to open a device fails, the default one included.
        scripted->failStart = true;
        for (int i = 0; i < 3; ++i) {
            // Attempts are spaced out, so the time must pass that spacing before a tick tries
            // again. Waiting for each attempt to end keeps the three apart; a tick during a
            // running attempt would not count as a new one.
            now += recording::RobustMicCapture::kReopenSpacingMs + 1;
            robust.tick();
            QTRY_VERIFY(!robust.isReopening());
        }
        QTRY_COMPARE(robust.health(), recording::MicHealth::lost);
        QVERIFY(notice->isVisible());
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::english);
        QCOMPARE(notice->headline()->text(), u"No microphone available"_s);
        QCOMPARE(notice->text()->text(),
            u"Nothing is being recorded right now. As soon as a microphone is available again, the recording continues."_s);
        // There is nothing to acknowledge while no microphone works, so the line stays until the
        // state itself changes.
        QVERIFY(notice->closeButton()->isHidden());
        run(robust.stop());
    }

    void liveAccessibleNames_data()
    {
        // The session is not started in this test, so the clock stands at zero and its accessible
        // name contains the words together with the time shown.
        QTest::addColumn<settings::AppLanguage>("language");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("clock");
        QTest::addColumn<QString>("heading");
        QTest::newRow("de") << settings::AppLanguage::german << u"Aufnahme beenden"_s
                            << u"Aufnahmedauer 00:00"_s << u"Transkript"_s;
        QTest::newRow("en") << settings::AppLanguage::english << u"Stop recording"_s
                            << u"Recording time 00:00"_s << u"Transcript"_s;
    }

    void liveAccessibleNames()
    {
        QFETCH(settings::AppLanguage, language);
        QFETCH(QString, stop);
        QFETCH(QString, clock);
        QFETCH(QString, heading);
        // Set before the view is built, so the names are checked as first created; other tests
        // cover switching the language of a view that is already open.
        l10n::ActiveLanguage::instance().setSetting(language);
        auto rig = liveRig();
        auto win = window();
        auto* view = new LiveRecordingView(rig->session.get(), win.get());
        view->show();
        QCOMPARE(accessibleName(view->bar()->stopButton()), stop);
        QCOMPARE(accessibleName(view->bar()->clockLabel()), clock);
        QCOMPARE(accessibleName(view->heading()), heading);
        // The wording of the empty note is checked in the recording test. Here it only matters
        // that a screen reader gets something to say.
        QVERIFY(!accessibleName(view->transcript()->emptyNote()).isEmpty());
    }

    // Renders the start dialog (also with a rejected file) and the live view in both languages and
    // looks when MEBRIX_SHOTS_DIR is set.
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("MEBRIX_SHOTS_DIR");
        // An ordinary run ends here, before the theme is changed, so the tests around it keep the
        // light look.
        if (folder.isEmpty())
            QSKIP("set MEBRIX_SHOTS_DIR to write the pictures");
        QDir().mkpath(folder);
        // Two looks in two languages with four pictures each make 16 files, told apart by a suffix
        // such as "de-dark.png".
        for (const bool dark : { false, true }) {
            const theme::MebrixTheme look { dark ? theme::MebrixColors::dark() : theme::MebrixColors::light(),
                dark };
            // The theme is set for widgets that read it themselves and applied to the application
            // as a whole. Both are needed before the window is built, or a picture could mix two
            // looks.
            theme::CurrentTheme::instance().setTheme(look);
            widgets::applyApplicationTheme(look);
            for (const auto language : { settings::AppLanguage::german, settings::AppLanguage::english }) {
                l10n::ActiveLanguage::instance().setSetting(language);
                const QString suffix
                    = u"%1-%2.png"_s.arg(language == settings::AppLanguage::german ? u"de"_s : u"en"_s,
                        dark ? u"dark"_s : u"light"_s);
                {
                    auto& answer = answerSlot();
                    auto win = window();
                    RecordingStartDialog* dialog = openDialog(win.get(), answer);
                    QVERIFY(dialog);
                    // Both pickers fill themselves asynchronously. Waiting for them keeps a
                    // half-loaded dialog out of the picture.
                    QTRY_VERIFY_WITH_TIMEOUT(dialog->projectPicker()->isLoaded(), 15000);
                    QTRY_VERIFY_WITH_TIMEOUT(dialog->microphonePicker()->isLoaded(), 15000);
                    QTest::qWait(300);
                    QVERIFY(win->grab().save(folder + u"/start-dialog-"_s + suffix));
                    // Hands the file to the dialog directly, without drag events, since only the
                    // resulting message matters for the picture.
                    dialog->takeFiles({ u"/tmp/Notizen zur Sitzung.txt"_s });
                    QTest::qWait(100);
                    QVERIFY(win->grab().save(folder + u"/start-dialog-rejected-"_s + suffix));
                    // Closes the dialog and waits for its answer, so its coroutine has finished
                    // before the window is destroyed at the end of the block.
                    dialog->finish(controls::SheetOutcome::cancelled);
                    QTRY_VERIFY(answer.has_value());
                }
                {
                    auto rig = liveRig();
                    auto win = window();
                    win->setLayout(new QVBoxLayout);
                    win->layout()->setContentsMargins(24, 16, 24, 16);
                    auto* view = new LiveRecordingView(rig->session.get(), win.get());
                    win->layout()->addWidget(view);
                    win->resize(1000, 640);
                    view->show();
                    run(rig->session->start(u"de"_s, u"Runde"_s, std::nullopt, std::nullopt));
                    QTest::qWait(200);
                    QVERIFY(win->grab().save(folder + u"/live-empty-"_s + suffix));
                    int index = 0;
                    speak(rig->capture, index, 6);
                    QTRY_VERIFY_WITH_TIMEOUT(view->transcript()->entryCount() >= 4, 15000);
                    // 754000 ms are 12 min 34 s on the rig's clock. The bar shows this only as
                    // long as the device has reported no duration, as in the recording test.
                    rig->clock += 754000;
                    rig->session->tick();
                    QTest::qWait(1600);
                    QVERIFY(win->grab().save(folder + u"/live-"_s + suffix));
                    run(rig->session->stop());
                }
            }
        }
        // Puts back the look that initTestCase() chose, since the theme is shared by the whole
        // process.
        const theme::MebrixTheme light { theme::MebrixColors::light(), false };
        theme::CurrentTheme::instance().setTheme(light);
        widgets::applyApplicationTheme(light);
    }
};

// Needs the main function with a full QApplication, because the tests create widgets, move the
// focus and send key events.
QTEST_MAIN(TestRecordingScreens)
#include "test_recording_screens.moc"
