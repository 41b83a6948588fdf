// The upload flow on real widgets (offscreen) against the appliance emulator: the progress
// dialog, the meeting made for the file, the notices, which meetings are deleted again, Cancel,
// and a screen that goes away meanwhile.
#include "controls/app_button.h"
#include "controls/controls_test_support.h"
#include "controls/modal_sheet.h"
#include "controls/notice_dialog.h"
#include "controls/sheet_card.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "support/emulator.h"
#include "upload/upload_flow.h"
#include "upload/upload_progress_dialog.h"
#include "upload/upload_texts.h"
#include "upload_test_files.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix;
using namespace mebrix::upload;
using controls::ModalSheet;

// Lets the failures table hold an UploadFailure column, since QTest stores and fetches its test
// data through Qt's meta-type system.
Q_DECLARE_METATYPE(mebrix::upload::UploadFailure)

namespace {

// Where a running upload leaves its result. The outcome means something only once done is true;
// until then it is a default value.
struct Awaited {
    bool done = false;
    UploadOutcome outcome;
};

// Returns while the upload is still under way, so a test can look at the dialog, press its buttons
// and wait for done. The callback holds its own share of the result, so it has somewhere valid to
// write even if a failed check has already ended the test.
std::shared_ptr<Awaited> collect(QCoro::Task<UploadOutcome>&& task)
{
    auto result = std::make_shared<Awaited>();
    task.then([result](UploadOutcome outcome) {
        result->outcome = std::move(outcome);
        result->done = true;
    });
    return result;
}

} // namespace

// Each test starts runAudioUpload on a real window, waits with QTRY macros so that the event loop
// can carry the flow on, then compares what the widgets show with what the emulator recorded. The
// emulator and the folder are shared by all tests; the window, the language, the scripted upload
// behaviour and the faults are set up again by init().
class TestUploadFlow : public QObject {
    Q_OBJECT

    testing::Emulator m_emulator;
    std::unique_ptr<QWidget> m_window;
    QTemporaryDir m_folder;

    // Reads port, fingerprint and token from the emulator at each call, so it is of use only once
    // initTestCase() has started it.
    transport::PinnedConnection connection()
    {
        return { u"127.0.0.1"_s, m_emulator.port(), m_emulator.name(), m_emulator.fingerprint(),
            m_emulator.tokenFor(u"anna.schmidt"_s) };
    }

    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_folder.filePath(name);
        // QVERIFY leaves a function with a plain return, which does not fit one that returns a
        // path; qFatal ends the whole run instead.
        if (!testing::writeBytes(path, bytes))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    QJsonArray attempts() { return m_emulator.control("GET", u"/upload"_s).body[u"attempts"_s].toArray(); }
    void behave(const QJsonObject& behaviour)
    {
        // Checked so that a behaviour the emulator turns down shows up here and not as a puzzling
        // upload result later.
        QCOMPARE(m_emulator.control("POST", u"/upload/behaviour"_s, behaviour).status, 200);
    }
    // The emulator's record of a meeting; status 404 once it is deleted.
    testing::Emulator::Reply meetingRecord(const QString& id)
    {
        return m_emulator.control("GET", u"/content/meetings/"_s + id);
    }
    // The ids come in the order the emulator lists them. Tests compare the whole list before and
    // after a flow, which shows that no meeting was left behind or lost without knowing the id of
    // the one made for the file.
    QStringList meetingIds()
    {
        QStringList ids;
        for (const QJsonValue& m : m_emulator.control("GET", u"/content"_s).body[u"meetings"_s].toArray())
            ids.append(m[u"id"_s].toString());
        return ids;
    }

    ModalSheet* topSheet() { return ModalSheet::topSheet(m_window.get()); }
    // Null when no sheet is open and also when the top one is of another kind, such as the
    // progress dialog. Waiting for notice() therefore waits past the progress dialog.
    controls::NoticeDialog* notice() { return qobject_cast<controls::NoticeDialog*>(topSheet()); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error()));
        QVERIFY(m_folder.isValid());
        testing::applyTestTheme(false);
    }

    void init()
    {
        // Most checks compare German texts, and englishNotice() switches the language, so it is
        // set back before each test.
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::german);
        // Tests read attempts().first() or expect no attempts at all, so those of an earlier test
        // must not remain.
        m_emulator.control("POST", u"/upload/reset"_s);
        m_emulator.control("DELETE", u"/faults"_s);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1100, 760);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup() { m_window.reset(); }

    void uploadsIntoANewMeetingOfTheProject()
    {
        const QByteArray bytes = testing::speechLikeWav(60);
        const QString path = file(u"Besprechung_2024_05.wav"_s, bytes);
        behave({ { u"delay_per_piece"_s, 0.03 } }); // slow enough to watch the dialog
        // Becomes null when the dialog is deleted, which is how the check for a closed dialog
        // works further down.
        QPointer<UploadProgressDialog> shown;
        QStringList statuses;
        UploadFlowOptions options;
        // Small pieces give many progress steps: 60 s of audio, about 1,920,000 bytes, makes some
        // 30 pieces of 65,536.
        options.transfer.chunkSize = 64 * 1024;
        options.dialogShown = [&](UploadProgressDialog* dialog) {
            shown = dialog;
            statuses.append(dialog->statusLabel()->text());
            QCOMPARE(dialog->bar()->maximum(), 0); // busy while the meeting is made
            QVERIFY(!dialog->isDismissible());
        };
        const auto result = collect(
            runAudioUpload(connection(), m_window.get(), path, u"prj-stadtwerke"_s, std::move(options)));
        // Not a QTRY: the dialog has to be up by the time the flow first hands control back,
        // before the event loop runs again.
        QVERIFY(shown);
        // Comparing the whole list also proves that dialogShown was called exactly once.
        QCOMPARE(statuses, QStringList { u"Meeting wird angelegt"_s });
        QTRY_COMPARE(shown->statusLabel()->text(), u"Besprechung_2024_05.wav wird hochgeladen"_s);
        // Only the total is fixed, as the sent part before the slash keeps changing. 60 s at
        // 32,000 bytes per second is 1,920,000 bytes; divided by 1,048,576 that is 1.83, written
        // with a German decimal comma.
        QTRY_VERIFY(shown->sizeLabel()->text().endsWith(u" / 1,83 MB"_s));
        // A maximum above 0 takes the bar out of its busy state.
        QVERIFY(shown->bar()->maximum() > 0);
        // Everything fits on the card, the Cancel button included.
        QVERIFY(shown->card()->rect().contains(shown->cancelButton()->geometry()));
        if (const QString grab = qEnvironmentVariable("MEBRIX_UPLOAD_GRAB"); !grab.isEmpty())
            m_window->grab().save(grab); // a picture of the dialog while it streams, for people
        QTRY_VERIFY_WITH_TIMEOUT(result->done, 20000);
        QVERIFY(result->outcome.succeeded());
        QTRY_VERIFY(!shown); // closed and gone
        QVERIFY(!topSheet()); // no notice on success

        const auto record = meetingRecord(*result->outcome.meetingId);
        QCOMPARE(record.status, 200);
        // The title comes from the file name: the extension is dropped and underscores become
        // spaces, while the dialog shows the name unchanged.
        QCOMPARE(record.body[u"title"_s].toString(), u"Besprechung 2024 05"_s);
        QCOMPARE(record.body[u"project_id"_s].toString(), u"prj-stadtwerke"_s);
        QCOMPARE(attempts().first()[u"sha256"_s].toString(), testing::sha256Hex(bytes));
    }

    // The deleted column says whether the meeting made for the file has to be gone afterwards. It
    // goes when the answer rules out this file or this device; it stays on 409, which says there
    // is audio already, and on 500, which leaves open what was stored.
    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonValue>("json");
        QTest::addColumn<UploadFailure>("failure");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("413 deletes") << 413 << QJsonValue() << UploadFailure::tooLarge << true;
        QTest::newRow("415 deletes") << 415 << QJsonValue() << UploadFailure::unsupportedFormat << true;
        QTest::newRow("404 deletes") << 404 << QJsonValue(QJsonObject { { u"detail"_s, u"Not Found"_s } })
                                     << UploadFailure::unsupportedDevice << true;
        QTest::newRow("400 unsupported_audio deletes")
            << 400
            << QJsonValue(
                   QJsonObject { { u"detail"_s, QJsonObject { { u"code"_s, u"unsupported_audio"_s } } } })
            << UploadFailure::unsupportedFormat << true;
        QTest::newRow("409 keeps") << 409 << QJsonValue() << UploadFailure::alreadyHasAudio << false;
        QTest::newRow("500 keeps") << 500 << QJsonValue() << UploadFailure::other << false;
    }
    void failures()
    {
        QFETCH(int, status);
        QFETCH(QJsonValue, json);
        QFETCH(UploadFailure, failure);
        QFETCH(bool, deleted);
        QJsonObject respond { { u"status"_s, status } };
        // A null value in the table means the scripted answer gets no JSON body of its own.
        if (!json.isNull())
            respond[u"json"_s] = json;
        behave({ { u"respond"_s, respond }, { u"count"_s, 1 } });

        const auto result = collect(
            runAudioUpload(connection(), m_window.get(), file(u"a.wav"_s, testing::speechLikeWav(2))));
        QTRY_VERIFY(notice());
        QCOMPARE(notice()->findChildren<QLabel*>().size() >= 2, true);
        // Taken from the same function as the app's texts, so this checks that the right failure
        // is shown, not its wording; englishNotice() spells the wording out.
        const QString text = uploadFailureMessage(failure, l10n::L::forLocale(u"de"_s));
        bool shownText = false;
        for (QLabel* label : notice()->findChildren<QLabel*>())
            shownText = shownText || label->text() == text;
        QVERIFY2(shownText, qPrintable(text));
        QCOMPARE(notice()->button()->text(), u"Schließen"_s);
        // A failed outcome carries no meeting id, so the id is taken from the attempt the emulator
        // recorded.
        const QString meetingId = attempts().first()[u"session_id"_s].toString();
        // The empty meeting went before the notice showed.
        QCOMPARE(meetingRecord(meetingId).status, deleted ? 404 : 200);
        QVERIFY(!result->done); // the flow waits for the notice
        // The status keeps the pictures of the rows apart: a value of "shot" gives "shot-413.png"
        // for the first row.
        if (const QString grab = qEnvironmentVariable("MEBRIX_UPLOAD_GRAB"); !grab.isEmpty())
            m_window->grab().save(grab + u"-"_s + QString::number(status) + u".png"_s);
        QTest::mouseClick(notice()->button(), Qt::LeftButton);
        QTRY_VERIFY(result->done);
        QCOMPARE(result->outcome.failure, std::optional(failure));
        QVERIFY(!result->outcome.meetingId);
    }

    void emptyFileNeverReachesTheUploadAndItsMeetingGoes()
    {
        const QStringList before = meetingIds();
        const auto result = collect(runAudioUpload(connection(), m_window.get(), file(u"leer.wav"_s, "")));
        QTRY_VERIFY(notice());
        QTest::mouseClick(notice()->button(), Qt::LeftButton);
        QTRY_VERIFY(result->done);
        QCOMPARE(result->outcome.failure, std::optional(UploadFailure::empty));
        QVERIFY(attempts().isEmpty());
        // Holds only if the flow leaves no meeting behind for a file that had nothing to send.
        QCOMPARE(meetingIds(), before);
    }

    void englishNotice()
    {
        l10n::ActiveLanguage::instance().setSetting(settings::AppLanguage::english);
        behave({ { u"respond"_s, QJsonObject { { u"status"_s, 413 } } }, { u"count"_s, 1 } });
        const auto result = collect(
            runAudioUpload(connection(), m_window.get(), file(u"b.wav"_s, testing::speechLikeWav(1))));
        QTRY_VERIFY(notice());
        QStringList texts;
        for (QLabel* label : notice()->findChildren<QLabel*>())
            texts.append(label->text());
        QVERIFY(texts.contains(u"Upload a recording"_s));
        QVERIFY(texts.contains(u"The file is too large for this device."_s));
        QCOMPARE(notice()->button()->text(), u"Close"_s);
        QTest::mouseClick(notice()->button(), Qt::LeftButton);
        QTRY_VERIFY(result->done);
    }

    void failedMeetingCreationIsOther()
    {
        // Matches on path and method, so that just the request that creates the meeting fails, and
        // only once. With no meeting there is nothing to upload into, hence no attempts below.
        m_emulator.addFault(
            { { u"match"_s,
                  QJsonObject { { u"path"_s, u"/api/v1/sessions"_s }, { u"method"_s, u"POST"_s } } },
                { u"count"_s, 1 }, { u"respond"_s, QJsonObject { { u"status"_s, 500 } } } });
        const auto result = collect(
            runAudioUpload(connection(), m_window.get(), file(u"c.wav"_s, testing::speechLikeWav(1))));
        QTRY_VERIFY(notice());
        QTest::mouseClick(notice()->button(), Qt::LeftButton);
        QTRY_VERIFY(result->done);
        QCOMPARE(result->outcome.failure, std::optional(UploadFailure::other));
        QVERIFY(attempts().isEmpty());
    }

    void cancelRemovesTheMeeting()
    {
        const QStringList before = meetingIds();
        // About 4,800,000 bytes, some 74 pieces, each delayed, so that Cancel comes while most of
        // the file is still unsent.
        const QByteArray bytes = testing::speechLikeWav(150);
        behave({ { u"delay_per_piece"_s, 0.05 } });
        QPointer<UploadProgressDialog> shown;
        UploadFlowOptions options;
        options.transfer.chunkSize = 64 * 1024;
        options.dialogShown = [&](UploadProgressDialog* dialog) { shown = dialog; };
        const auto result = collect(runAudioUpload(
            connection(), m_window.get(), file(u"lang.wav"_s, bytes), std::nullopt, std::move(options)));
        QTRY_VERIFY(shown && !shown->sizeLabel()->text().isEmpty());
        // The emulator has to know of the upload before Cancel is pressed; otherwise the click
        // could fall before the transfer and the checks on the cut attempt would have nothing to
        // read.
        QTRY_VERIFY(!attempts().isEmpty());
        QVERIFY(shown->cancelButton()->isEnabled());
        QTest::mouseClick(shown->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(result->done, 15000);
        QVERIFY(result->outcome.cancelled());
        QVERIFY(!topSheet()); // neither progress nor a notice
        QCOMPARE(meetingIds(), before);
        // The emulator notices the broken connection on its own side, possibly after the flow has
        // ended here, so this waits.
        QTRY_COMPARE_WITH_TIMEOUT(attempts().first()[u"error"_s].toString(), u"cut"_s, 15000);
        QVERIFY(attempts().first()[u"bytes_received"_s].toInteger() < bytes.size());
    }

    void screenThatGoesAwayDoesNotStopTheUpload()
    {
        // A window of its own, because this test destroys it in the middle of the flow.
        auto screen = std::make_unique<QWidget>();
        screen->resize(900, 600);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        behave({ { u"delay_per_piece"_s, 0.02 } });
        UploadFlowOptions options;
        options.transfer.chunkSize = 64 * 1024;
        const auto result = collect(runAudioUpload(connection(), screen.get(),
            file(u"d.wav"_s, testing::speechLikeWav(30)), std::nullopt, std::move(options)));
        // Makes sure the transfer has begun, so that the window goes away during the upload and
        // not before it.
        QTRY_VERIFY(!attempts().isEmpty());
        // Takes the flow's parent widget away, and any dialog that is its child. From here on the
        // flow has to finish without touching either.
        screen.reset();
        QTRY_VERIFY_WITH_TIMEOUT(result->done, 15000);
        QVERIFY(result->outcome.succeeded());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestUploadFlow)
#include "test_upload_flow.moc"
