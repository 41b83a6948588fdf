// The upload's rules as tables: file names, types, titles, answers, size labels, the multipart
// head and tail bytes, and the texts the user sees.
#include "l10n/l.h"
#include "upload/audio_upload.h"
#include "upload/upload_failure.h"
#include "upload/upload_rules.h"
#include "upload/upload_texts.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix;
using namespace mebrix::upload;

// Checks the upload helpers as pure functions: no server, file or dialog takes part. Qt Test calls
// each _data slot first, then runs the slot of the same name once per row, where QFETCH reads the
// columns by name. A column's name and type must therefore match its QFETCH, and a row must stream
// its values in column order. The slots share no state, so they can run alone or in another order.
// UploadFailure is declared as a metatype because addColumn and QFETCH carry it through Qt's type
// system.
Q_DECLARE_METATYPE(mebrix::upload::UploadFailure)

class TestUploadRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileTypes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("mime");
        QTest::newRow("m4a, underscores")
            << u"Besprechung_2024_05.m4a"_s << u"m4a"_s << true << u"audio/mp4"_s;
        QTest::newRow("upper-case wav") << u"/home/a/AUFNAHME.WAV"_s << u"wav"_s << true << u"audio/wav"_s;
        // Backslashes count as separators on whatever platform the test runs, and the mixed-case
        // ending is compared in lower case.
        QTest::newRow("windows path") << u"C:\\Users\\a\\Talk.Mp3"_s << u"mp3"_s << true << u"audio/mpeg"_s;
        // Only the part after the last separator is searched for a dot; otherwise this path would
        // give the extension "2/recording".
        QTest::newRow("dot in folder only")
            << u"/data/v1.2/recording"_s << u""_s << false << u"application/octet-stream"_s;
        QTest::newRow("dot in windows folder")
            << u"C:\\a.b\\recording"_s << u""_s << false << u"application/octet-stream"_s;
        QTest::newRow("trailing dot") << u"talk."_s << u""_s << false << u"application/octet-stream"_s;
        // A leading dot still starts an extension, so the name is accepted even though nothing is
        // left for a title; titles_data has the same name ending in the fallback.
        QTest::newRow("only .wav") << u".wav"_s << u"wav"_s << true << u"audio/wav"_s;
        QTest::newRow("aac") << u"a.aac"_s << u"aac"_s << true << u"audio/aac"_s;
        QTest::newRow("ogg") << u"a.ogg"_s << u"ogg"_s << true << u"audio/ogg"_s;
        QTest::newRow("oga") << u"a.oga"_s << u"oga"_s << true << u"audio/ogg"_s;
        QTest::newRow("opus") << u"a.opus"_s << u"opus"_s << true << u"audio/opus"_s;
        QTest::newRow("flac") << u"a.flac"_s << u"flac"_s << true << u"audio/flac"_s;
        QTest::newRow("webm") << u"a.webm"_s << u"webm"_s << true << u"audio/webm"_s;
        QTest::newRow("mp4 is video") << u"a.mp4"_s << u"mp4"_s << true << u"video/mp4"_s;
        QTest::newRow("text file") << u"notes.txt"_s << u"txt"_s << false << u"application/octet-stream"_s;
        // The last extension alone decides. A refused name still gets a MIME type, the generic
        // octet-stream, not an empty string.
        QTest::newRow("double extension")
            << u"a.wav.exe"_s << u"exe"_s << false << u"application/octet-stream"_s;
    }
    void fileTypes()
    {
        QFETCH(QString, path);
        QFETCH(QString, extension);
        QFETCH(bool, accepted);
        QFETCH(QString, mime);
        QCOMPARE(uploadExtensionOf(path), extension);
        QCOMPARE(isUploadableAudio(path), accepted);
        QCOMPARE(uploadMimeFor(path), mime);
    }

    void titles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::newRow("underscores become blanks")
            << u"Besprechung_2024_05.m4a"_s << u"Besprechung 2024 05"_s;
        QTest::newRow("only an extension") << u".wav"_s << u"Fallback"_s;
        // The folders go and the text is cut at the last dot only, so the earlier dots stay in the
        // title.
        QTest::newRow("path and last dot") << u"/x/y/Team.Jour.fixe.mp3"_s << u"Team.Jour.fixe"_s;
        QTest::newRow("no extension") << u"C:\\rec\\Interview"_s << u"Interview"_s;
        // The fallback has to be chosen after the clean-up: "___" becomes three blanks, trimming
        // leaves nothing, and only then is the title known to be empty.
        QTest::newRow("blanks only") << u"___.wav"_s << u"Fallback"_s;
        // Trimming must follow the replacement, since the outer underscores are not blanks until
        // then.
        QTest::newRow("trimmed") << u"_Kickoff_.ogg"_s << u"Kickoff"_s;
        QTest::newRow("umlauts") << u"Übergabe_Köln.flac"_s << u"Übergabe Köln"_s;
        QTest::newRow("cut to 200") << QString(250, u'a') + u".wav"_s << QString(200, u'a');
        // The limit is inclusive: exactly 200 characters pass unchanged, while the 250 of the row
        // above lose their last 50.
        QTest::newRow("200 stays") << QString(200, u'b') + u".wav"_s << QString(200, u'b');
    }
    void titles()
    {
        QFETCH(QString, file);
        QFETCH(QString, title);
        // The fallback is the caller's argument, so this table does not depend on a language;
        // dialogTexts checks the localized one.
        QCOMPARE(uploadTitleFrom(file, u"Fallback"_s), title);
    }

    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<UploadFailure>("failure");
        QTest::addColumn<bool>("emptyMeeting");
        // A 404 is read as a device that has no upload endpoint, not as a missing meeting; the
        // notice for this value asks for an update.
        QTest::newRow("404") << 404 << u"{\"detail\":\"Not Found\"}"_s << UploadFailure::unsupportedDevice
                             << true;
        QTest::newRow("409") << 409 << u""_s << UploadFailure::alreadyHasAudio << false;
        QTest::newRow("413") << 413 << u""_s << UploadFailure::tooLarge << true;
        QTest::newRow("415") << 415 << u""_s << UploadFailure::unsupportedFormat << true;
        QTest::newRow("400 unsupported_audio") << 400 << u"{\"detail\":{\"code\":\"unsupported_audio\"}}"_s
                                               << UploadFailure::unsupportedFormat << true;
        // The marker counts in plain text and under a 500 as well, so neither JSON nor a 400 may
        // be required to recognise it.
        QTest::newRow("500 unsupported_audio")
            << 500 << u"unsupported_audio"_s << UploadFailure::unsupportedFormat << true;
        QTest::newRow("400 other") << 400 << u"{\"detail\":\"kaputt\"}"_s << UploadFailure::other << false;
        QTest::newRow("500") << 500 << u""_s << UploadFailure::other << false;
        // The status is decided before the body is searched. With the order reversed this answer
        // would become unsupportedFormat, and emptyMeeting would turn true for a meeting that has
        // a recording.
        QTest::newRow("409 wins over the body")
            << 409 << u"unsupported_audio"_s << UploadFailure::alreadyHasAudio << false;
    }
    void failures()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(UploadFailure, failure);
        QFETCH(bool, emptyMeeting);
        QCOMPARE(uploadFailureFor(status, body), failure);
        // The second check uses the expected failure from the row, not the computed one, so it
        // tests leavesEmptyMeeting independently of the mapping.
        QCOMPARE(leavesEmptyMeeting(failure), emptyMeeting);
    }

    // These two values come from no status in the failures table, so their empty-meeting answer is
    // checked directly.
    void emptyMeetingForTheFileFailures()
    {
        QVERIFY(leavesEmptyMeeting(UploadFailure::unreadable));
        QVERIFY(leavesEmptyMeeting(UploadFailure::empty));
    }

    void sizeLabels_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("label");
        QTest::newRow("0") << qint64(0) << u"0 B"_s;
        QTest::newRow("500") << qint64(500) << u"500 B"_s;
        QTest::newRow("1023") << qint64(1023) << u"1023 B"_s;
        // Units step at 1024, and a scaled value shows about three digits: 1,00 below ten, 10,0
        // below a hundred, 150 from there on. Plain bytes get no decimals. The decimal comma is
        // fixed, as no locale is passed in.
        QTest::newRow("1024") << qint64(1024) << u"1,00 kB"_s;
        QTest::newRow("1536") << qint64(1536) << u"1,50 kB"_s;
        QTest::newRow("10 kB") << qint64(10240) << u"10,0 kB"_s;
        QTest::newRow("153600") << qint64(153600) << u"150 kB"_s;
        QTest::newRow("1048576") << qint64(1048576) << u"1,00 MB"_s;
        // The unit is chosen before rounding: 1048575 / 1024 is 1023.999, still below 1024, so it
        // stays in kB and then rounds up to 1024.
        QTest::newRow("just under 1 MB") << qint64(1048575) << u"1024 kB"_s;
        QTest::newRow("500 MB") << qint64(500) * 1024 * 1024 << u"500 MB"_s;
        QTest::newRow("1.5 GB") << qint64(1536) * 1024 * 1024 << u"1,50 GB"_s;
        // GB is the last unit, so larger sizes keep growing in it. The qint64 cast on the first
        // factor matters here: the product is 2^41, which would overflow a 32-bit int.
        QTest::newRow("GB above 1024") << qint64(2048) * 1024 * 1024 * 1024 << u"2048 GB"_s;
    }
    void sizeLabels()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, label);
        QCOMPARE(uploadSizeLabel(bytes), label);
    }

    void multipartBytes_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("disposition");
        QTest::newRow("plain") << u"a.wav"_s << QByteArray("filename=\"a.wav\"");
        // A double quote would end the quoted filename parameter early, so each one becomes a
        // single quote.
        QTest::newRow("double quote") << u"Q\"3\".wav"_s << QByteArray("filename=\"Q'3'.wav\"");
        // CR and LF each turn into one blank, hence two blanks in the result. Left in, they would
        // start a new header line within the part.
        QTest::newRow("CR and LF") << u"a\r\nX-Evil: 1.wav"_s << QByteArray("filename=\"a  X-Evil: 1.wav\"");
        // The name is sent as raw UTF-8, Ü being the bytes C3 9C. The literal is split after \x9c
        // because the following "be" are hex digits and would be taken into the escape.
        QTest::newRow("UTF-8") << u"Übergabe.wav"_s
                               << QByteArray("filename=\"\xc3\x9c"
                                             "bergabe.wav\"");
    }
    void multipartBytes()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, disposition);
        // The number is written in lower-case hex behind a fixed prefix, so a known input makes
        // the expected bytes exact.
        const QString boundary = uploadBoundary(0x1a2b3c);
        QCOMPARE(boundary, u"----mebrix1a2b3c"_s);
        const QByteArray head = uploadPartHead(boundary, fileName, u"audio/wav"_s);
        // A delimiter line is "--" plus the boundary, so the boundary's four dashes become six
        // here. The blank line at the end closes the headers; the file's bytes must follow
        // directly.
        QCOMPARE(head,
            "------mebrix1a2b3c\r\nContent-Disposition: form-data; name=\"file\"; " + disposition
                + "\r\nContent-Type: audio/wav\r\n\r\n");
        // The leading CRLF belongs to the delimiter, not to the file, and the trailing "--" marks
        // the end of the whole body.
        QCOMPARE(uploadPartTail(boundary), QByteArray("\r\n------mebrix1a2b3c--\r\n"));
    }

    // The id is percent-encoded as a single path segment: "/" becomes %2F and "?" becomes %3F, so
    // neither can add a segment or start a query. The dots stay as they are.
    void uploadPath()
    {
        QCOMPARE(uploadPathFor(u"mtg-001"_s), u"/api/v1/sessions/mtg-001/upload"_s);
        // An id never reaches another endpoint.
        QCOMPARE(uploadPathFor(u"../x?y"_s), u"/api/v1/sessions/..%2Fx%3Fy/upload"_s);
    }

    // The pair is bytes sent and total. A total of zero or -1 gives no fraction, which avoids a
    // division by zero and a negative share; 200 of 100 is capped at 1.0. The parentheses around
    // the braces keep their commas from splitting the QCOMPARE macro's arguments.
    void progressFraction()
    {
        QCOMPARE(UploadProgress({ 0, 0 }).fraction(), std::nullopt);
        QCOMPARE(UploadProgress({ 5, -1 }).fraction(), std::nullopt);
        QCOMPARE(UploadProgress({ 25, 100 }).fraction(), std::optional(0.25));
        QCOMPARE(UploadProgress({ 200, 100 }).fraction(), std::optional(1.0));
    }

    void exceptionText()
    {
        QCOMPARE(UploadException(UploadFailure::tooLarge, u"zu gross"_s).message(),
            u"UploadException(tooLarge, zu gross)"_s);
        // Without a detail the text shows the word null in its place, so the form with two fields
        // stays the same.
        QCOMPARE(UploadException(UploadFailure::empty).message(), u"UploadException(empty, null)"_s);
        QCOMPARE(UploadException(UploadFailure::alreadyHasAudio).typeName(), u"UploadException"_s);
    }

    void notices_data()
    {
        QTest::addColumn<UploadFailure>("failure");
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("english");
        QTest::newRow("tooLarge") << UploadFailure::tooLarge << u"Die Datei ist zu groß für dieses Gerät."_s
                                  << u"The file is too large for this device."_s;
        QTest::newRow("unsupportedFormat") << UploadFailure::unsupportedFormat
                                           << u"Dieses Format wird nicht unterstützt.\n\nUnterstützt werden "
                                              u"WAV, MP3, M4A, AAC, OGG, Opus, FLAC, "
                                              u"WebM und MP4 mit Tonspur."_s
                                           << u"This format is not supported.\n\nSupported are WAV, MP3, "
                                              u"M4A, AAC, OGG, Opus, FLAC, WebM and MP4 "
                                              u"with an audio track."_s;
        QTest::newRow("unsupportedDevice")
            << UploadFailure::unsupportedDevice
            << u"Dieses Gerät kann noch keine Dateien annehmen.\n\nBitte die Appliance aktualisieren. "
               u"Aufnehmen "
               u"geht weiterhin."_s
            << u"This device cannot accept files yet.\n\nPlease update the appliance. Recording still works."_s;
        QTest::newRow("alreadyHasAudio")
            << UploadFailure::alreadyHasAudio << u"Dieses Meeting hat schon eine Aufnahme."_s
            << u"This meeting already has a recording."_s;
        QTest::newRow("unreadable") << UploadFailure::unreadable << u"Die Datei ließ sich nicht lesen."_s
                                    << u"The file could not be read."_s;
        QTest::newRow("empty") << UploadFailure::empty << u"Die Datei ist leer."_s << u"The file is empty."_s;
        QTest::newRow("other") << UploadFailure::other
                               << u"Es ist ein unerwarteter Fehler aufgetreten.\n\nBitte erneut versuchen."_s
                               << u"An unexpected error occurred.\n\nPlease try again."_s;
    }
    // The language object is passed in, so both languages are checked in one run whatever the
    // system locale is. The blank line in some texts separates the statement from the advice below
    // it and is part of the comparison.
    void notices()
    {
        QFETCH(UploadFailure, failure);
        QFETCH(QString, german);
        QFETCH(QString, english);
        QCOMPARE(uploadFailureMessage(failure, l10n::L::forLocale(u"de"_s)), german);
        QCOMPARE(uploadFailureMessage(failure, l10n::L::forLocale(u"en"_s)), english);
    }

    void dialogTexts()
    {
        const l10n::L& de = l10n::L::forLocale(u"de"_s);
        const l10n::L& en = l10n::L::forLocale(u"en"_s);
        QCOMPARE(uploadDialogTitle(de), u"Aufnahme hochladen"_s);
        QCOMPARE(uploadDialogTitle(en), u"Upload a recording"_s);
        QCOMPARE(uploadCreatingText(de), u"Meeting wird angelegt"_s);
        QCOMPARE(uploadCreatingText(en), u"Creating the meeting"_s);
        // The file name comes first in German and last in English, so the sentence needs a
        // placeholder per language and can't be built by appending the name to a fixed prefix.
        QCOMPARE(uploadingText(u"a.wav"_s, de), u"a.wav wird hochgeladen"_s);
        QCOMPARE(uploadingText(u"a.wav"_s, en), u"Uploading a.wav"_s);
        QCOMPARE(uploadFallbackTitle(de), u"Unbenannt"_s);
        QCOMPARE(uploadFallbackTitle(en), u"Untitled"_s);
    }
};

QTEST_GUILESS_MAIN(TestUploadRules)
#include "test_upload_rules.moc"
