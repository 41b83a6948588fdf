// The shell's side of the recording on real widgets (offscreen) against the emulator: the start
// report's dialogs (already running here, stale on the device with its clearing and the new
// attempt, a refused start in friendly words) and the exit guard's question.
#include "controls/app_button.h"
#include "controls/confirm_dialog.h"
#include "controls/notice_dialog.h"
#include "friendly_errors/friendly_error.h"
#include "l10n/l.h"
#include "recording/recording_exception.h"
#include "screens/shell/recording_scope.h"
#include "scripted_mic_capture.h"
#include "support/coro_test.h"
#include "support/emulator.h"

#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix::recording;
using mebrix::controls::ConfirmDialog;
using mebrix::controls::ModalSheet;
using mebrix::controls::NoticeDialog;
using mebrix::screens::RecordingScope;
using mebrix::testing::Emulator;
using mebrix::testing::run;
using mebrix::testing::ScriptedMicCapture;
using mebrix::transport::PinnedConnection;

// Every test gets a new window and scope, while the emulator and the folder for local copies last
// for the whole class. A test starts a recording through the scope, looks up the sheet that
// appears on the window and clicks its buttons; the callbacks it passed in count what the click
// led to.
class TestRecordingScope : public QObject {
    Q_OBJECT

    Emulator m_emulator;
    QTemporaryDir m_kept;
    std::unique_ptr<QWidget> m_root;
    RecordingScope* m_scope = nullptr;

    // Looked up afresh on each call, because sheets come and go during a test. The result is null
    // when none is open.
    ModalSheet* sheet() { return ModalSheet::topSheet(m_root.get()); }

    // Searches labels at any depth, but the whole text has to match.
    bool hasLabel(QWidget* in, const QString& text)
    {
        for (auto* label : in->findChildren<QLabel*>()) {
            if (label->text() == text)
                return true;
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error())); }

    void init()
    {
        m_emulator.reset();
        // Clears what an earlier test left in the emulator, such as a stale recording or a set
        // behaviour.
        m_emulator.control("POST", u"/recording/reset"_s, QJsonObject {});
        m_root = std::make_unique<QWidget>();
        m_root->resize(900, 700);
        m_root->show();
        const PinnedConnection connection { m_emulator.host(), m_emulator.port(), std::nullopt,
            m_emulator.fingerprint(), m_emulator.tokenFor(u"anna.schmidt"_s) };
        m_scope = new RecordingScope(m_root.get(), connection, u"anna.schmidt"_s);
        // Has to be in place before the first startRecording(), so that the session it builds uses
        // the scripted capture and the temporary folder instead of a microphone and the user's own
        // files.
        m_scope->setSessionFactory([this](PinnedConnection c) {
            auto deps = RecordingSession::Dependencies::defaults();
            deps.keptFolder = m_kept.path();
            deps.keptUser = u"anna.schmidt"_s;
            return std::make_unique<RecordingSession>(c, std::make_unique<ScriptedMicCapture>(), deps);
        });
    }

    void cleanup()
    {
        // A recording still running is stopped before the window goes. Tests that never started
        // one have no session, hence the check.
        if (m_scope->existingSession())
            run(m_scope->existingSession()->stop());
        m_root.reset();
    }

    void scopeIsFoundFromBelow()
    {
        auto* child = new QWidget(m_root.get());
        QCOMPARE(RecordingScope::find(child), m_scope);
        // Compared with what the scope holds at this moment, so the check does not depend on
        // whether a session exists yet.
        QVERIFY(RecordingScope::maybeOf(child) == m_scope->existingSession());
        QVERIFY(!RecordingScope::maybeOf(nullptr));
    }

    void alreadyRunningHereLeadsBackToTheRecording()
    {
        int back = 0;
        // The first callback leads back to the running recording, the second asks for another
        // attempt. The call returns while the dialog is still open, so its answer arrives through
        // these callbacks and not through the result.
        const auto first = run(m_scope->startRecording(
            std::nullopt, [&] { ++back; }, [] {}));
        QCOMPARE(first.outcome, RecordingStartOutcome::started);
        QVERIFY(!sheet());
        const auto second = run(m_scope->startRecording(
            std::nullopt, [&] { ++back; }, [] {}));
        QCOMPARE(second.outcome, RecordingStartOutcome::alreadyRunningHere);
        auto* dialog = qobject_cast<ConfirmDialog*>(sheet());
        QVERIFY(dialog);
        // pick() follows the active language, which lets the test pass in German and in English.
        QVERIFY(hasLabel(dialog,
            mebrix::l10n::L::pick(u"Es läuft bereits eine Aufnahme"_s, u"A recording is already running"_s)));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(back, 1);
    }

    void staleRecordingIsClearedAndStartedAgain()
    {
        // Leaves a recording on the appliance that this session does not own.
        m_emulator.control("POST", u"/recording/stale"_s, QJsonObject {});
        int again = 0;
        const auto result = run(m_scope->startRecording(
            u"prj-stadtwerke"_s, [] {}, [&] { ++again; }));
        QCOMPARE(result.outcome, RecordingStartOutcome::staleOnDevice);
        auto* dialog = qobject_cast<ConfirmDialog*>(sheet());
        QVERIFY(dialog);
        QCOMPARE(dialog->confirmButton()->text(),
            mebrix::l10n::L::pick(u"Vorherige Aufnahme beenden"_s, u"Stop the previous recording"_s));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        // The click first clears the old recording over the network and calls back only
        // afterwards, hence the longer limit.
        QTRY_COMPARE_WITH_TIMEOUT(again, 1, 10000);
        QVERIFY(!m_scope->existingSession()->staleOnDevice());
        // The project chosen for the refused attempt is still known, so a new attempt can use it.
        QCOMPARE(m_scope->existingSession()->projectId(), std::optional<QString>(u"prj-stadtwerke"_s));
    }

    void refusedStartInFriendlyWords()
    {
        m_emulator.control("POST", u"/recording/behaviour"_s,
            QJsonObject { { u"refuse"_s, QJsonObject { { u"message"_s, u"Speicher voll"_s } } } });
        const auto result = run(m_scope->startRecording(
            std::nullopt, [] {}, [] {}));
        QCOMPARE(result.outcome, RecordingStartOutcome::failed);
        auto* dialog = qobject_cast<NoticeDialog*>(sheet());
        QVERIFY(dialog);
        // The expected text is built from the error in the result, which ties the dialog to that
        // very error. The check below makes sure that it is the wording for a refusal and not some
        // general one.
        const QString text = mebrix::friendly_errors::friendlyError(
            mebrix::l10n::L::active(), result.error, u"aufnahmestart"_s)
                                 .combined();
        QVERIFY(text.contains(mebrix::l10n::L::pick(
            u"Das Gerät hat die Aufnahme abgelehnt."_s, u"The device rejected the recording."_s)));
        QVERIFY(hasLabel(dialog, text));
        QTest::mouseClick(dialog->button(), Qt::LeftButton);
        QTRY_VERIFY(!sheet());
    }

    void exitQuestion_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("cancel keeps the window") << false;
        QTest::newRow("stop and close") << true;
    }
    void exitQuestion()
    {
        QFETCH(bool, confirm);
        // Stays empty until the question is answered, so that a "no" can be told from no answer
        // yet.
        std::optional<bool> answer;
        // The wrapper runs up to the open question and then returns to the test, which can click a
        // button while the coroutine waits.
        auto asking = [&]() -> QCoro::Task<> {
            auto question = mebrix::screens::askToStopRecordingAndClose(m_root.get());
            answer = co_await std::move(question);
        };
        auto task = asking();
        auto* dialog = qobject_cast<ConfirmDialog*>(sheet());
        QVERIFY(dialog);
        // The window may close or stay depending on the answer, so the sheet must not count as
        // dismissible.
        QVERIFY(!dialog->isDismissible());
        QCOMPARE(dialog->confirmButton()->text(),
            mebrix::l10n::L::pick(u"Beenden und schließen"_s, u"Stop and close"_s));
        QTest::mouseClick(confirm ? dialog->confirmButton() : dialog->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, confirm);
    }
};

// Widgets need a full QApplication, unlike the other two tests of the recording.
QTEST_MAIN(TestRecordingScope)
#include "test_recording_scope.moc"
