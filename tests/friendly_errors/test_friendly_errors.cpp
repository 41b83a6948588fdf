/*
 * Checks how failures, job error codes and manual input problems turn into German and English user
 * texts, and which failures leave a note in the request log. The log is swapped for an in-memory
 * one before the first test and put back after the last, and its lines are cleared before each
 * row, so tests can count notes. Most tests are table driven: a data slot builds failures with
 * their expected texts, and the slot of the same name without the suffix runs once per row. The
 * data slots of the two wording tables also collect the kinds they cover in a shared set. The
 * check that every registered row is covered reads that set, so it has to be declared after both
 * tables, because Qt Test runs slots in declaration order.
 */
#include "friendly_errors/friendly_error.h"
#include "friendly_errors/friendly_error_registry.h"
#include "friendly_errors/job_error_message.h"
#include "friendly_errors/manual_input_message.h"
#include "friendly_errors/onboarding_signals.h"
#include "l10n/l.h"
#include "meetings/meeting_exception.h"
#include "pairing/fingerprint_probe_exception.h"
#include "pairing/manual_pairing_target.h"
#include "recording/recording_exception.h"
#include "summary/summary_exception.h"
#include "transport/auth_exception.h"
#include "transport/request_log.h"
#include "transport/transport_error.h"
#include "trust/trust_store_corrupted_exception.h"
#include "trust/trust_store_unavailable_exception.h"

#include <QSet>
#include <QTest>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace mebrix;
using namespace mebrix::friendly_errors;
using l10n::L;

namespace {

// Keeps the notes in memory instead of the app-data file.
class MemoryLog final : public transport::RequestLog {
public:
    // No path is reported, as there is no file behind this log.
    std::optional<QString> path() const override { return std::nullopt; }
    // Public so that tests can count, read and clear the captured lines directly.
    QStringList lines;

protected:
    // Takes the finished line, time stamp included, which is why the tests strip the stamp with
    // noteText before comparing.
    void append(QString line) override { lines.append(std::move(line)); }
};

// A note without its time stamp.
QString noteText(const QString& line)
{
    // Drops everything up to the first space and keeps the rest, later spaces included: "STAMP a
    // b" gives "a b". This relies on the stamp itself containing no space.
    return line.section(u' ', 1);
}

// Builds the failure in place and wraps it without a throw in the test code. The stored object has
// exactly the type named at the call, which matters because the wording is chosen by type. Types
// created through a static function can't use this helper and call std::make_exception_ptr
// themselves.
template <class E, class... Args> std::exception_ptr make(Args&&... args)
{
    return std::make_exception_ptr(E(std::forward<Args>(args)...));
}

// The expected text in one language. An empty hint here stands for an absent one; the test turns
// it into std::nullopt before comparing.
struct Expected {
    QString title;
    QString hint; // empty: none
};

} // namespace

// Lets a std::exception_ptr travel through a test data column and come back out with QFETCH. The
// macro has to stay at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(std::exception_ptr)

class TestFriendlyErrors : public QObject {
    Q_OBJECT

private:
    // Not owned: the installed log instance owns the object. The pointer is valid from
    // initTestCase until cleanupTestCase puts the former log back, and must not be used after
    // that.
    MemoryLog* m_log = nullptr;
    // Holds the log that was installed before the tests, so it can be restored at the end.
    std::unique_ptr<transport::RequestLog> m_previous;
    // The kinds the wording table below covers; every registered row must be among them.
    QSet<QString> m_coveredKinds;

private Q_SLOTS:
    // Runs once before all tests. Everything below that reads m_log depends on it.
    void initTestCase()
    {
        auto log = std::make_unique<MemoryLog>();
        // The raw pointer has to be taken before the move, since the unique_ptr is null
        // afterwards.
        m_log = log.get();
        m_previous = transport::RequestLog::setInstance(std::move(log));
    }
    void cleanupTestCase() { transport::RequestLog::setInstance(std::move(m_previous)); }
    // Qt Test calls this before every data row, not just before every test function. Without it,
    // the checks for exactly one line or no line would see notes from earlier rows.
    void init() { m_log->lines.clear(); }

    // One row per failure kind that has its own wording, with the texts spelled out in full for
    // both languages. Many failures get a message such as "kaputt" or "refused" that doesn't
    // appear in the expected texts, which shows that technical details stay out of what the user
    // reads. A wording change in the product has to be repeated here.
    void wordingOfEachKind_data()
    {
        using namespace transport;
        using namespace pairing;
        QTest::addColumn<QString>("kind");
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("deTitle");
        QTest::addColumn<QString>("deHint");
        QTest::addColumn<QString>("enTitle");
        QTest::addColumn<QString>("enHint");

        // Registers the kind as covered and adds the row under the same name, so the two can't
        // drift apart. The string must match the kind stored in the registry letter for letter,
        // because everyRegisteredRowIsCovered looks it up in the set.
        const auto row
            = [this](const char* kind, std::exception_ptr failure, const Expected& de, const Expected& en) {
                  m_coveredKinds.insert(QString::fromLatin1(kind));
                  QTest::newRow(kind)
                      << QString::fromLatin1(kind) << failure << de.title << de.hint << en.title << en.hint;
              };
        // Shared by the kinds where something did answer, but not in a usable way: server errors
        // of sign-in and summary, and a missing certificate.
        const Expected unexpectedDe { u"Das Gerät hat unerwartet geantwortet."_s,
            u"Möglicherweise passt die Geräte-Version nicht zur App."_s };
        const Expected unexpectedEn { u"The device gave an unexpected response."_s,
            u"The device version may not match this app."_s };
        // Shared by a refused connection and a timeout, which look the same to the user.
        const Expected silentDe { u"Unter dieser Adresse antwortet nichts."_s,
            u"Bitte prüfen, ob Adresse und Port stimmen und ob Sie im richtigen Netzwerk sind."_s };
        const Expected silentEn { u"Nothing is answering at that address."_s,
            u"Please check the address and port, and that you are on the right network."_s };

        row("AuthCurrentPasswordWrongException", make<AuthCurrentPasswordWrongException>(),
            { u"Das aktuelle Passwort stimmt nicht."_s,
                u"Bitte erneut eingeben. Fehlversuche zählen in dieselbe Sperre wie beim Anmelden."_s },
            { u"The current password is not correct."_s,
                u"Please try again. Failed attempts count towards the same lockout as signing in."_s });
        // The device's reasons become the hint, in its own words for both languages. They are
        // trimmed, blank ones are dropped and the rest are joined by line breaks: "Zu kurz", " "
        // and "Keine Ziffer " become "Zu kurz\nKeine Ziffer".
        row("AuthPasswordRejectedException",
            make<AuthPasswordRejectedException>(QStringList { u"Zu kurz"_s, u" "_s, u"Keine Ziffer "_s }),
            { u"Das neue Passwort erfüllt die Anforderungen des Geräts nicht."_s,
                u"Zu kurz\nKeine Ziffer"_s },
            { u"The new password does not meet the requirements of the device."_s,
                u"Zu kurz\nKeine Ziffer"_s });
        // With no reasons to list, a fixed, translated hint takes their place. The row bypasses
        // the helper because its name differs from the kind, which the row above has already put
        // into the set.
        QTest::newRow("AuthPasswordRejectedException without reasons")
            << u"AuthPasswordRejectedException"_s << make<AuthPasswordRejectedException>(QStringList {})
            << u"Das neue Passwort erfüllt die Anforderungen des Geräts nicht."_s
            << u"Das Gerät nennt den Grund unten. Es gibt die Anforderungen vor, nicht die App."_s
            << u"The new password does not meet the requirements of the device."_s
            << u"The device states the reason below. It sets the requirements, not the app."_s;
        // The same wording is expected for RecordingAccountDisabledException further down, so
        // change both together.
        row("AuthAccountDisabledException", make<AuthAccountDisabledException>(),
            { u"Ihr Konto wurde gesperrt. Bitte wenden Sie sich an den Administrator."_s,
                u"Eine laufende Aufnahme wurde vom Gerät beendet und ist gespeichert."_s },
            { u"Your account has been disabled. Please contact your administrator."_s,
                u"A running recording was ended by the device and has been saved."_s });
        row("AuthLockedOutException", make<AuthLockedOutException>(u"Zu viele Versuche"_s),
            { u"Das Konto ist vorübergehend gesperrt, weil es zu viele Fehlversuche gab."_s,
                u"Bitte etwa 15 Minuten warten. Weitere Versuche verlängern die Sperre."_s },
            { u"The account is temporarily locked because of too many failed attempts."_s,
                u"Please wait about 15 minutes. Further attempts extend the lockout."_s });
        row("AuthInvalidCredentialsException", make<AuthInvalidCredentialsException>(),
            { u"Nutzername oder Passwort stimmt nicht."_s, u"Bitte noch einmal versuchen."_s },
            { u"That user name or password is not correct."_s, u"Please try again."_s });
        // Neither the status 500 nor the body reaches the user; both are replaced by the general
        // text about an unexpected response.
        row("AuthServerException", make<AuthServerException>(500, u"kaputt"_s), unexpectedDe, unexpectedEn);
        // The network failures of sign-in, summary, meetings and recording all expect this same
        // pair of sentences, though each is a type of its own.
        row("AuthNetworkException", make<AuthNetworkException>(u"Verbindung abgerissen"_s),
            { u"Das Gerät ist nicht erreichbar."_s, u"Bitte prüfen, ob Sie im gleichen Netzwerk sind."_s },
            { u"The device cannot be reached."_s, u"Please check that you are on the same network."_s });
        // The fingerprint passed in is not shown. Summary and meetings expect the same text for
        // their own pin mismatch, while recording has a different one.
        row("AuthPinMismatchException", make<AuthPinMismatchException>(u"AB:CD"_s),
            { u"Das Gerät konnte sich nicht ausweisen. Es ist nicht dasselbe Gerät wie bei der Einrichtung, "
              u"oder es "
              u"hat ein neues Sicherheitszertifikat erhalten."_s,
                u"Bitte die IT-Betreuung fragen, bevor Sie die Verbindung neu einrichten. Es wurden keine "
                u"Daten "
                u"übertragen."_s },
            { u"The device could not prove its identity. It is not the same device as during setup, or it "
              u"has been "
              u"issued a new security certificate."_s,
                u"Please contact your IT team before setting up the connection again. No data was transmitted."_s });
        // The exception carries a message and a hint of its own, "m" and "h" here, and the
        // expected texts use neither.
        row("AuthNotLoggedInException", make<AuthNotLoggedInException>(u"m"_s, u"h"_s),
            { u"Es ist niemand angemeldet."_s, u"Bitte anmelden."_s },
            { u"Nobody is signed in."_s, u"Please sign in."_s });
        row("AuthNotPinnedException", make<AuthNotPinnedException>(u"m"_s, u"h"_s),
            { u"Dieses Gerät ist noch nicht eingerichtet."_s,
                u"Bitte die Einrichtung erneut durchlaufen."_s },
            { u"This device has not been set up yet."_s, u"Please run through setup again."_s });
        // Differs from an unreachable device: the connection and the certificate were fine, so the
        // hint points at address and port only.
        row("AuthNotMebrixException", make<AuthNotMebrixException>(404),
            { u"Unter dieser Adresse antwortet kein Mebrix-Dienst."_s,
                u"Die Verbindung steht und das Zertifikat passt. Bitte Adresse und Port prüfen."_s },
            { u"No Mebrix service is answering at this address."_s,
                u"The connection and the certificate are fine. Please check the address and port."_s });
        row("AuthTokenRejectedException", make<AuthTokenRejectedException>(),
            { u"Die Anmeldung ist abgelaufen."_s, u"Bitte neu anmelden."_s },
            { u"Your session has expired."_s, u"Please sign in again."_s });
        // The device was reached but showed no certificate, so this counts as an unexpected
        // response and not as silence.
        row("FingerprintMissingCertificateException",
            make<FingerprintMissingCertificateException>(u"h"_s, 443), unexpectedDe, unexpectedEn);
        // Something answers at the address but no secure connection comes about, so this has its
        // own text instead of the one for silence.
        row("FingerprintHandshakeException", make<FingerprintHandshakeException>(u"h"_s, 443, u"alert"_s),
            { u"Mit dem Gerät an dieser Adresse ließ sich keine gesicherte Verbindung aufbauen."_s,
                u"Bitte prüfen, ob Adresse und Port stimmen, und im Zweifel Ihre IT fragen."_s },
            { u"No secure connection could be established with the device at that address."_s,
                u"Please check the address and port, and ask your IT team if in doubt."_s });
        row("FingerprintUnreachableException",
            make<FingerprintUnreachableException>(u"h"_s, 443, u"refused"_s), silentDe, silentEn);
        // Must give the same text as the refused connection above; the 4000 passed in is not
        // mentioned.
        row("FingerprintTimeoutException", make<FingerprintTimeoutException>(u"h"_s, 443, 4000), silentDe,
            silentEn);
        row("TrustStoreCorruptedException", make<trust::TrustStoreCorruptedException>(u"box:443"_s),
            { u"Die gespeicherten Verbindungsdaten sind unlesbar."_s,
                u"Bitte die Verbindung neu einrichten."_s },
            { u"The stored connection details are unreadable."_s, u"Please set up the connection again."_s });
        // The object comes from a static function rather than a constructor call, so the helper
        // template doesn't fit. Both the operation and the reason given to it stay out of the
        // wording.
        row("TrustStoreUnavailableException",
            std::make_exception_ptr(
                trust::TrustStoreUnavailableException::failed(u"schreiben"_s, u"locked"_s)),
            { u"Die Verbindungsdaten konnten nicht gespeichert werden."_s,
                u"Bitte die IT-Betreuung fragen."_s },
            { u"The connection details could not be saved."_s, u"Please contact your IT team."_s });
        // For a fingerprint the user typed in, so the hint sends them back to the details they
        // were given. It promises only that nothing was stored.
        row("ManualFingerprintMismatchSignal", make<ManualFingerprintMismatchSignal>(),
            { u"Das Gerät an dieser Adresse ist nicht das, dessen Fingerabdruck Sie eingegeben haben. Die "
              u"Verbindung wurde abgebrochen."_s,
                u"Bitte prüfen Sie die Angaben Ihrer IT. Es wurde nichts gespeichert."_s },
            { u"The device at that address is not the one whose fingerprint you entered. The connection was "
              u"aborted."_s,
                u"Please check the details from your IT team. Nothing has been stored."_s });
        // For a device set up by the IT team, where the user has typed nothing that could be
        // corrected. Unlike the manual case, the hint also promises that nothing was sent.
        row("ProvidedFingerprintMismatchSignal", make<ProvidedFingerprintMismatchSignal>(),
            { u"Das Gerät an dieser Adresse ist nicht das, das Ihre IT eingerichtet hat. "
              u"Die Verbindung wurde abgebrochen."_s,
                u"Bitte wenden Sie sich an Ihre IT. Es wurde nichts gespeichert und nichts übertragen."_s },
            { u"The device at that address is not the one your IT team set up. "
              u"The connection was aborted."_s,
                u"Please contact your IT team. Nothing has been stored or sent."_s });
        // The empty QString means no hint at all, so the result must hold std::nullopt and not an
        // empty string.
        row("SummaryNotReadyException", make<summary::SummaryNotReadyException>(),
            { u"Für dieses Meeting gibt es noch keine Zusammenfassung."_s, QString() },
            { u"There is no summary for this meeting yet."_s, QString() });
        row("SummaryUnknownModelException", make<summary::SummaryUnknownModelException>(u"Modell fehlt"_s),
            { u"Das gewählte Modell steht auf dem Gerät nicht zur Verfügung."_s,
                u"Bitte ein anderes Modell wählen oder den Standard des Geräts nehmen."_s },
            { u"The selected model is not available on the device."_s,
                u"Please pick a different model, or use the device default."_s });
        // The device's message "läuft schon" is not passed on, unlike the messages of the two
        // meeting kinds below that show the device's own words.
        row("SummaryServerException", make<summary::SummaryServerException>(409, u"läuft schon"_s),
            unexpectedDe, unexpectedEn);
        row("SummaryNetworkException", make<summary::SummaryNetworkException>(u"Verbindung abgerissen"_s),
            { u"Das Gerät ist nicht erreichbar."_s, u"Bitte prüfen, ob Sie im gleichen Netzwerk sind."_s },
            { u"The device cannot be reached."_s, u"Please check that you are on the same network."_s });
        row("SummaryPinMismatchException", make<summary::SummaryPinMismatchException>(),
            { u"Das Gerät konnte sich nicht ausweisen. Es ist nicht dasselbe Gerät wie bei der Einrichtung, "
              u"oder es hat ein neues Sicherheitszertifikat erhalten."_s,
                u"Bitte die IT-Betreuung fragen, bevor Sie die Verbindung neu einrichten. Es wurden keine "
                u"Daten "
                u"übertragen."_s },
            { u"The device could not prove its identity. It is not the same device as during setup, or it "
              u"has "
              u"been issued a new security certificate."_s,
                u"Please contact your IT team before setting up the connection again. No data was "
                u"transmitted."_s });
        row("MeetingNotFoundException", make<meetings::MeetingNotFoundException>(),
            { u"Dieses Meeting ist nicht verfügbar."_s,
                u"Es wurde gelöscht, oder Ihr Konto hat keinen Zugriff darauf."_s },
            { u"This meeting is not available."_s, u"It was deleted, or your account has no access to it."_s });
        // The device's own words, in both languages, without hint.
        row("MeetingForbiddenException",
            make<meetings::MeetingForbiddenException>(u"Nur die Projektleitung darf das."_s),
            { u"Nur die Projektleitung darf das."_s, QString() },
            { u"Nur die Projektleitung darf das."_s, QString() });
        // The English expectation is the German sentence on purpose, since the text is passed
        // through untranslated.
        row("MeetingRuleException",
            make<meetings::MeetingRuleException>(u"Das Meeting wird gerade verarbeitet."_s),
            { u"Das Meeting wird gerade verarbeitet."_s, QString() },
            { u"Das Meeting wird gerade verarbeitet."_s, QString() });
        // Here the exception's message is replaced, not passed through: the meeting family shows
        // the device's words only for the forbidden and rule kinds.
        row("MeetingNetworkException",
            make<meetings::MeetingNetworkException>(u"Die Appliance war nicht erreichbar: x"_s),
            { u"Das Gerät ist nicht erreichbar."_s, u"Bitte prüfen, ob Sie im gleichen Netzwerk sind."_s },
            { u"The device cannot be reached."_s, u"Please check that you are on the same network."_s });
        row("MeetingPinMismatchException", make<meetings::MeetingPinMismatchException>(),
            { u"Das Gerät konnte sich nicht ausweisen. Es ist nicht dasselbe Gerät wie bei der Einrichtung, "
              u"oder es hat ein neues Sicherheitszertifikat erhalten."_s,
                u"Bitte die IT-Betreuung fragen, bevor Sie die Verbindung neu einrichten. Es wurden keine "
                u"Daten übertragen."_s },
            { u"The device could not prove its identity. It is not the same device as during setup, or it "
              u"has been issued a new security certificate."_s,
                u"Please contact your IT team before setting up the connection again. No data was "
                u"transmitted."_s });
        // Close to the pin mismatch text but with a title of its own; the hint is the same as for
        // sign-in, summary and meetings.
        row("CertificateChangedSignal", make<CertificateChangedSignal>(),
            { u"Das Gerät weist sich anders aus als bei der Einrichtung. Entweder ist es nicht dasselbe "
              u"Gerät, "
              u"oder es hat ein neues Sicherheitszertifikat erhalten."_s,
                u"Bitte die IT-Betreuung fragen, bevor Sie die Verbindung neu einrichten. Es wurden keine "
                u"Daten "
                u"übertragen."_s },
            { u"The device is identifying itself differently than it did during setup. Either it is not the "
              u"same device, or it has been issued a new security certificate."_s,
                u"Please contact your IT team before setting up the connection again. No data was "
                u"transmitted."_s });
        // The recording and microphone family.
        row("RecordingAlreadyActiveException", make<recording::RecordingAlreadyActiveException>(),
            { u"Auf diesem Gerät läuft bereits eine Aufnahme. Bitte warten Sie, bis sie beendet ist."_s,
                u"Ist eine frühere Aufnahme hängen geblieben, können Sie sie hier beenden."_s },
            { u"This device is already recording. Please wait until it has finished."_s,
                u"If an earlier recording got stuck, you can stop it here."_s });
        // The reason "voll" is left out, and the hint offers both a retry and a new sign-in.
        row("RecordingRejectedException", make<recording::RecordingRejectedException>(u"voll"_s),
            { u"Das Gerät hat die Aufnahme abgelehnt."_s, u"Bitte erneut versuchen oder neu anmelden."_s },
            { u"The device rejected the recording."_s, u"Please try again, or sign in again."_s });
        row("RecordingNetworkException", make<recording::RecordingNetworkException>(u"abgerissen"_s),
            { u"Das Gerät ist nicht erreichbar."_s, u"Bitte prüfen, ob Sie im gleichen Netzwerk sind."_s },
            { u"The device cannot be reached."_s, u"Please check that you are on the same network."_s });
        row("RecordingAccountDisabledException", make<recording::RecordingAccountDisabledException>(),
            { u"Ihr Konto wurde gesperrt. Bitte wenden Sie sich an den Administrator."_s,
                u"Eine laufende Aufnahme wurde vom Gerät beendet und ist gespeichert."_s },
            { u"Your account has been disabled. Please contact your administrator."_s,
                u"A running recording was ended by the device and has been saved."_s });
        row("SessionSetupFailedException", make<recording::SessionSetupFailedException>(u"HTTP 500"_s),
            { u"Die Aufnahme konnte nicht angelegt werden."_s, u"Bitte erneut versuchen."_s },
            { u"The recording could not be created."_s, u"Please try again."_s });
        // Recording says what the mismatch meant for the user, that recording did not start and no
        // audio was sent, instead of the longer explanation used by the other pin mismatch kinds.
        row("RecordingPinMismatchException", make<recording::RecordingPinMismatchException>(),
            { u"Das Gerät konnte sich nicht ausweisen. Die Aufnahme wurde nicht gestartet."_s,
                u"Bitte die IT-Betreuung fragen. Es wurde kein Ton übertragen."_s },
            { u"The device could not prove its identity. The recording was not started."_s,
                u"Please contact your IT team. No audio was transmitted."_s });
        row("MicUnavailableException", make<recording::MicUnavailableException>(u"belegt"_s),
            { u"Das Mikrofon ließ sich nicht starten."_s, u"Benutzt ein anderes Programm das Mikrofon?"_s },
            { u"The microphone could not be started."_s, u"Is another program using the microphone?"_s });
        // Kept apart from a microphone that fails to start, because the remedy differs: a system
        // setting here, another program there.
        row("MicPermissionDeniedException", make<recording::MicPermissionDeniedException>(),
            { u"Die App darf das Mikrofon nicht benutzen."_s,
                u"Bitte den Zugriff in den Systemeinstellungen erlauben."_s },
            { u"The app is not allowed to use the microphone."_s,
                u"Please grant access in your system settings."_s });
    }

    // Runs the same failure through both languages and compares the whole result, including the
    // last field, which must be false because these kinds have wording of their own. The same
    // exception_ptr can be used for both calls, as reading it does not consume it.
    void wordingOfEachKind()
    {
        QFETCH(QString, kind);
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, deTitle);
        QFETCH(QString, deHint);
        QFETCH(QString, enTitle);
        QFETCH(QString, enHint);

        // Turns the table's empty string into a missing hint. Comparing with an empty but present
        // string would fail.
        const auto hint
            = [](const QString& text) { return text.isEmpty() ? std::nullopt : std::optional(text); };
        const FriendlyError de = friendlyError(L::forLocale(u"de"_s), failure, u"assistent"_s);
        // The extra parentheses are needed: without them the preprocessor would split the macro's
        // argument at the commas inside the braces.
        QCOMPARE(de, (FriendlyError { deTitle, hint(deHint), false }));
        const FriendlyError en = friendlyError(L::forLocale(u"en"_s), failure, u"assistent"_s);
        QCOMPARE(en, (FriendlyError { enTitle, hint(enHint), false }));
        // Checked after both calls, so neither language may leave a note. On failure the stray
        // lines are printed.
        QVERIFY2(m_log->lines.isEmpty(), qPrintable(m_log->lines.join(u'\n')));
    }

    // Any other member of the meeting family: the family's own general text, logged once.
    void meetingFamilyFallback_data()
    {
        // This table doesn't use the row helper, so the kind is added to the covered set by hand.
        // Without this line everyRegisteredRowIsCovered would fail for a registered
        // MeetingException row.
        m_coveredKinds.insert(u"MeetingException"_s);
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("note");
        // Built by a static function of the family; its message is expected unchanged after the
        // type name and the context.
        QTest::newRow("not a meeting") << std::make_exception_ptr(meetings::MeetingException::notAMeeting())
                                       << u"Sammelmeldung: MeetingException bei meetingdetail: Die Antwort war kein "
                                          u"Meeting."_s;
        // The line break and two spaces in the message shrink to a single space in the note. The
        // exception's own hint, the second argument, appears neither in the note nor in the shown
        // text.
        QTest::newRow("server status")
            << std::make_exception_ptr(meetings::MeetingException(
                   u"Unerwartete Antwort der Appliance (HTTP 500):\n  kaputt"_s, u"Passt die App-Version?"_s))
            << u"Sammelmeldung: MeetingException bei meetingdetail: Unerwartete Antwort der Appliance (HTTP 500): "
               u"kaputt"_s;
    }
    // The family text is friendlier than the most general one but still counts as a fallback, so
    // the last field is true and a note is written.
    void meetingFamilyFallback()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, note);
        const FriendlyError de = friendlyError(L::forLocale(u"de"_s), failure, u"meetingdetail"_s);
        QCOMPARE(de,
            (FriendlyError {
                u"Die Anfrage an das Gerät ist fehlgeschlagen."_s, u"Bitte erneut versuchen."_s, true }));
        // Counted before the English call, which handles the same failure again and would blur the
        // count.
        QCOMPARE(m_log->lines.size(), 1);
        QCOMPARE(noteText(m_log->lines.first()), note);
        const FriendlyError en = friendlyError(L::forLocale(u"en"_s), failure, u"meetingdetail"_s);
        QCOMPARE(en, (FriendlyError { u"The request to the device failed."_s, u"Please try again."_s, true }));
    }

    // A family added to the registry needs its rows in the table above.
    void everyRegisteredRowIsCovered()
    {
        // Guards against an empty set, which would mean that the tables above never ran. Running
        // this slot alone by name therefore fails here, since Qt Test calls a data slot only
        // together with its test.
        QVERIFY(!m_coveredKinds.isEmpty());
        // Checks one direction only: each registered kind needs a row, while a covered kind that
        // is not registered goes unnoticed here. The failing kind is printed.
        for (const auto& row : FriendlyErrorRegistry::builtIn().rows())
            QVERIFY2(m_coveredKinds.contains(row.kind), qPrintable(row.kind));
    }

    // How a family with its own general text plugs in: the specific rows win whatever the order,
    // a row may decline a failure, and the family's text is marked as a fallback.
    void familyFallbackComesLast()
    {
        // Throwaway types for a registry of their own: Member and Picky both derive from Family,
        // so a lookup for either could match the family's entry as well as its own.
        struct Family : std::runtime_error {
            using std::runtime_error::runtime_error;
        };
        struct Member : Family {
            using Family::Family;
        };
        struct Picky : Family {
            using Family::Family;
        };
        FriendlyErrorRegistry registry;
        // Registered first on purpose. If the lookup simply took the first entry that matches,
        // Member and Picky would end up with the family text, and the comparisons below would
        // fail.
        registry.addFamilyFallback<Family>(
            { u"Allgemein"_s, u"General"_s }, TextPair { u"Nochmal"_s, u"Again"_s });
        registry.add<Member>({ u"Mitglied"_s, u"Member"_s });
        // This entry decides by the failure's content and not just by its type. Returning
        // std::nullopt means "not mine" and lets the search go on to the family text.
        registry.add<Picky>(
            std::function([](const L& texts, const Picky& failure) -> std::optional<FriendlyError> {
                if (QString::fromUtf8(failure.what()).isEmpty())
                    return std::nullopt;
                return FriendlyError { texts.text(u"Eigen"_s, u"Own"_s) };
            }));
        const L& en = L::forLocale(u"en"_s);

        // Member matches its own entry and the family's; its own must win although it was added
        // later.
        QCOMPARE(registry.find(en, Member("x")), (FriendlyError { u"Member"_s }));
        QCOMPARE(registry.find(en, Picky("x")), (FriendlyError { u"Own"_s }));
        // The empty message makes the Picky entry decline, so the family's title and hint appear,
        // marked as a fallback by the last field.
        QCOMPARE(registry.find(en, Picky("")), (FriendlyError { u"General"_s, u"Again"_s, true }));
        QCOMPARE(registry.find(en, Family("x")), (FriendlyError { u"General"_s, u"Again"_s, true }));
        // std::logic_error is not part of the family, so the registry has no answer. The most
        // general text is not the registry's job; friendlyError supplies it, as the fallbackNote
        // rows show.
        QCOMPARE(registry.find(en, std::logic_error("x")), std::nullopt);
    }

    // Sends a long, multi-line message through the most general fallback and checks that the user
    // sees none of it, while the log gets one short, single-line note.
    void fallbackLogsOneShortenedNote()
    {
        QString text;
        // Each round adds 50 characters with a carriage return, line feed, tab and double spaces,
        // so ten rounds give 500.
        for (int line = 0; line < 10; ++line)
            text += u"Zeile %1 eines langen Fehlers\r\n\t  mit Einrueckung  "_s.arg(line);
        // The last argument allows cutting, so the 500 characters are trimmed to exactly 300, six
        // full rounds. Collapsing the white space leaves 45 characters per round, 269 after
        // trimming the end, which is still well above the limit of 160.
        text = text.leftJustified(300, u'x', true);
        QCOMPARE(text.size(), 300);

        // Passes the exception object itself; most tests here pass an exception_ptr, and both
        // forms are accepted.
        const FriendlyError shown = friendlyError(
            L::forLocale(u"de"_s), std::runtime_error(text.toStdString()), u"meetingdetail"_s);
        QCOMPARE(shown,
            (FriendlyError {
                u"Es ist ein unerwarteter Fehler aufgetreten."_s, u"Bitte erneut versuchen."_s, true }));
        QCOMPARE(m_log->lines.size(), 1);
        // A note is made up of a fixed word, the type name, the context after "bei", and the
        // message after a colon.
        const QString prefix = u"Sammelmeldung: std::runtime_error bei meetingdetail: "_s;
        const QString note = noteText(m_log->lines.first());
        QVERIFY2(note.startsWith(prefix), qPrintable(note));
        const QString shortened = note.mid(prefix.size());
        // The limit covers the message alone, without the prefix: 157 characters of text plus
        // three dots.
        QCOMPARE(shortened.size(), 160);
        QVERIFY(shortened.endsWith(u"..."_s));
        QVERIFY(!shortened.contains(u'\n') && !shortened.contains(u'\t') && !shortened.contains(u"  "_s));
        // The note must use the same shortening as shortenForLog, whose own limits are tested in
        // the shortening table.
        QCOMPARE(shortened.left(157), friendly_errors::shortenForLog(text).left(157));
        QVERIFY(shortened.startsWith(u"Zeile 0 eines langen Fehlers mit Einrueckung Zeile 1"_s));
    }

    // Covers the shapes a note can take: with and without context, with and without message, and
    // for something that isn't a std::exception at all.
    void fallbackNote_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("note");

        // A socket failure that no client translated.
        QTest::newRow("untranslated transport failure")
            << std::make_exception_ptr(transport::TransportError(transport::TransportError::Kind::Socket,
                   transport::TransportError::Phase::Connect, u"Connection refused"_s))
            << u"assistent"_s
            << u"Sammelmeldung: TransportError bei assistent: "_s
                + QString::fromUtf8(transport::TransportError(transport::TransportError::Kind::Socket,
                    transport::TransportError::Phase::Connect, u"Connection refused"_s)
                                        .what());
        // An empty context drops the whole "bei" part, and the message is trimmed to "kaputt".
        QTest::newRow("no context label") << std::make_exception_ptr(std::logic_error("  kaputt \n"))
                                          << QString() << u"Sammelmeldung: std::logic_error: kaputt"_s;
        // A message of nothing but white space counts as none, so the note ends after the context
        // without a colon.
        QTest::newRow("no text") << std::make_exception_ptr(std::runtime_error(" \n ")) << u"verwaltung"_s
                                 << u"Sammelmeldung: std::runtime_error bei verwaltung"_s;
        // The summary family's base has no text of its own: general wording, logged with its message.
        QTest::newRow("summary family base")
            << std::make_exception_ptr(summary::SummaryException(u"Antwort  ohne\nInhalt"_s, u"Hinweis"_s))
            << u"zusammenfassung"_s
            << u"Sammelmeldung: SummaryException bei zusammenfassung: Antwort ohne Inhalt"_s;
        // An int can be thrown too, but it has neither a message nor a known type name, so the
        // note says that the type is unknown.
        QTest::newRow("not a std::exception") << std::make_exception_ptr(42) << u"projekte"_s
                                              << u"Sammelmeldung: unbekannter Typ bei projekte"_s;
    }

    // The shown text is the same for every row; the rows differ only in what is logged.
    void fallbackNote()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, context);
        QFETCH(QString, note);

        const FriendlyError shown = friendlyError(L::forLocale(u"en"_s), failure, context);
        QCOMPARE(shown, (FriendlyError { u"An unexpected error occurred."_s, u"Please try again."_s, true }));
        QCOMPARE(m_log->lines.size(), 1);
        QCOMPARE(noteText(m_log->lines.first()), note);
    }

    // Despite its title, the text for an unexpected answer belongs to a known kind. It is
    // therefore neither marked as a fallback nor logged, even with a body that spans several
    // lines.
    void unexpectedResponseIsNotLogged()
    {
        const FriendlyError shown = friendlyError(L::forLocale(u"de"_s),
            transport::AuthServerException(502, u"Bad Gateway\n<html>"_s), u"einstellungen"_s);
        QCOMPARE(shown.title, u"Das Gerät hat unerwartet geantwortet."_s);
        QVERIFY(!shown.generalFallback);
        QVERIFY(m_log->lines.isEmpty());
    }

    // Without a hint the result is the title alone, with no trailing line break; with one, a
    // single line break separates the two.
    void combined()
    {
        QCOMPARE((FriendlyError { u"Titel"_s, std::nullopt }).combined(), u"Titel"_s);
        QCOMPARE((FriendlyError { u"Titel"_s, u"Tipp"_s }).combined(), u"Titel\nTipp"_s);
    }

    // Pins down both steps of the shortening: collapsing white space, then cutting at 160
    // characters.
    void shortening_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortened");
        QTest::newRow("empty") << QString() << QString();
        // Runs of tabs, line breaks and spaces become one space each, and both ends are trimmed.
        // The non-breaking space U+00A0 counts as white space too.
        QTest::newRow("white space runs") << u"\t a \r\n\n b  c \u00A0"_s << u"a b c"_s;
        // The longest text that stays whole.
        QTest::newRow("exactly 160") << QString(160, u'a') << QString(160, u'a');
        // One character more and the text is cut to 157, so that with the three dots it is 160
        // long again and not 163.
        QTest::newRow("161") << QString(161, u'a') << QString(157, u'a') + u"..."_s;
    }

    void shortening()
    {
        QFETCH(QString, text);
        QFETCH(QString, shortened);
        QCOMPARE(friendly_errors::shortenForLog(text), shortened);
    }

    // Maps the error codes of jobs to texts. Unlike the exception tables, this one is not checked
    // for completeness against the code under test, so a new code needs its row added by hand.
    void jobErrorMessages_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("deTitle");
        QTest::addColumn<QString>("deHint");
        QTest::addColumn<QString>("enTitle");
        QTest::addColumn<QString>("enHint");
        const QString againDe = u"Bitte erneut versuchen."_s;
        const QString againEn = u"Please try again."_s;

        // The usual advice to try again would mislead here, since the same model would hit its
        // limit again; the hint asks for another model.
        QTest::newRow("llm_output_limit")
            << u"llm_output_limit"_s
            << u"Das Modell hat sein Ausgabelimit erreicht, bevor es antworten konnte."_s
            << u"Bitte ein anderes Modell wählen. Ein erneuter Versuch mit demselben Modell scheitert wieder."_s
            << u"The model reached its output limit before it could answer."_s
            << u"Please choose a different model. Trying again with the same model will fail again."_s;
        QTest::newRow("llm_empty_response")
            << u"llm_empty_response"_s << u"Das Modell hat nichts geantwortet."_s << againDe
            << u"The model returned nothing."_s << againEn;
        QTest::newRow("llm_invalid_json")
            << u"llm_invalid_json"_s << u"Die Antwort des Modells war nicht auswertbar."_s << againDe
            << u"The model returned an answer that could not be read."_s << againEn;
        // The German texts match those of SummaryUnknownModelException, but the English titles
        // differ: "chosen" here, "selected" there.
        QTest::newRow("llm_model_unknown")
            << u"llm_model_unknown"_s << u"Das gewählte Modell steht auf dem Gerät nicht zur Verfügung."_s
            << u"Bitte ein anderes Modell wählen oder den Standard des Geräts nehmen."_s
            << u"The chosen model is not available on the device."_s
            << u"Please pick a different model, or use the device default."_s;
        QTest::newRow("llm_unreachable")
            << u"llm_unreachable"_s << u"Das Sprachmodell ist nicht erreichbar."_s
            << u"Bitte später erneut versuchen oder die Administration verständigen."_s
            << u"The language model cannot be reached."_s
            << u"Please try again later or tell your administrator."_s;
        QTest::newRow("llm_failed") << u"llm_failed"_s << u"Das Sprachmodell hat einen Fehler gemeldet."_s
                                    << againDe << u"The language model reported an error."_s << againEn;
        // No hint is expected here, nor for an empty transcript, a failed earlier step or a
        // withdrawn job.
        QTest::newRow("transcript_missing")
            << u"transcript_missing"_s << u"Zu diesem Meeting gibt es kein Transkript."_s << QString()
            << u"There is no transcript for this meeting."_s << QString();
        QTest::newRow("transcript_empty")
            << u"transcript_empty"_s << u"Das Transkript enthält keinen auswertbaren Text."_s << QString()
            << u"The transcript contains no usable text."_s << QString();
        QTest::newRow("job_max_attempts") << u"job_max_attempts"_s << u"Alle Versuche sind verbraucht."_s
                                          << againDe << u"All attempts have been used up."_s << againEn;
        QTest::newRow("job_dependency_failed")
            << u"job_dependency_failed"_s << u"Ein vorangehender Schritt ist gescheitert."_s << QString()
            << u"An earlier step failed."_s << QString();
        QTest::newRow("job_cancelled") << u"job_cancelled"_s << u"Der Auftrag wurde zurückgezogen."_s
                                       << QString() << u"The job was withdrawn."_s << QString();
        // A code without an entry gets the general text, and the code itself is not shown to the
        // user.
        QTest::newRow("unknown code") << u"gpu_on_fire"_s << u"Der Durchlauf ist gescheitert."_s << againDe
                                      << u"The run failed."_s << againEn;
        QTest::newRow("no code") << QString() << u"Der Durchlauf ist gescheitert."_s << againDe
                                 << u"The run failed."_s << againEn;
        // Codes are compared exactly: "llm_failed" has its own text, while "LLM_FAILED" is treated
        // as unknown.
        QTest::newRow("case matters") << u"LLM_FAILED"_s << u"Der Durchlauf ist gescheitert."_s << againDe
                                      << u"The run failed."_s << againEn;
    }

    // Compares title and hint in both languages. An empty hint in the table again stands for
    // std::nullopt.
    void jobErrorMessages()
    {
        QFETCH(QString, code);
        QFETCH(QString, deTitle);
        QFETCH(QString, deHint);
        QFETCH(QString, enTitle);
        QFETCH(QString, enHint);
        const auto hint
            = [](const QString& text) { return text.isEmpty() ? std::nullopt : std::optional(text); };
        const FriendlyError de = jobErrorMessage(L::forLocale(u"de"_s), code);
        QCOMPARE(de.title, deTitle);
        QCOMPARE(de.hint, hint(deHint));
        const FriendlyError en = jobErrorMessage(L::forLocale(u"en"_s), code);
        QCOMPARE(en.title, enTitle);
        QCOMPARE(en.hint, hint(enHint));
        // Job codes never leave a note in these rows, not even the unknown ones that get the
        // general text.
        QVERIFY(m_log->lines.isEmpty());
    }

    // Each row pairs the two enums that describe the same problem, so that one set of texts can
    // check both.
    void manualInputMessages_data()
    {
        using pairing::ManualInputError;
        QTest::addColumn<ManualInputProblem>("problem");
        QTest::addColumn<ManualInputError>("error");
        QTest::addColumn<QString>("de");
        QTest::addColumn<QString>("en");
        QTest::newRow("empty") << ManualInputProblem::empty << ManualInputError::empty
                               << u"Bitte geben Sie die Verbindungsdaten ein."_s
                               << u"Please enter the connection details."_s;
        QTest::newRow("missingAddress")
            << ManualInputProblem::missingAddress << ManualInputError::missingAddress
            << u"Es fehlt die Adresse des Geräts."_s << u"The device address is missing."_s;
        QTest::newRow("badAddress")
            << ManualInputProblem::badAddress << ManualInputError::badAddress
            << u"Die Adresse ist unvollständig. Sie braucht Adresse und Port, zum Beispiel 192.168.1.50:8443."_s
            << u"The address is incomplete. It needs an address and a port, for example 192.168.1.50:8443."_s;
        // The text states the required form, 64 characters from 0 to 9 and A to F, so it has to
        // change along with any change to that form.
        QTest::newRow("badFingerprint")
            << ManualInputProblem::badFingerprint << ManualInputError::badFingerprint
            << u"Der Fingerabdruck ist unvollständig. Er besteht aus 64 Zeichen, den Ziffern 0 bis 9 und den "
               u"Buchstaben "
               u"A bis F."_s
            << u"The fingerprint is incomplete. It consists of 64 characters, the digits 0 to 9 and the letters A to F."_s;
    }

    // These messages are plain strings without title, hint or log note. Both overloads are run in
    // both languages, so a member mapped to the wrong counterpart shows up as a different
    // sentence.
    void manualInputMessages()
    {
        QFETCH(ManualInputProblem, problem);
        QFETCH(pairing::ManualInputError, error);
        QFETCH(QString, de);
        QFETCH(QString, en);
        QCOMPARE(manualInputMessage(L::forLocale(u"de"_s), problem), de);
        QCOMPARE(manualInputMessage(L::forLocale(u"en"_s), problem), en);
        // The manual pairing's own enum maps member by member.
        QCOMPARE(manualInputMessage(L::forLocale(u"de"_s), error), de);
        QCOMPARE(manualInputMessage(L::forLocale(u"en"_s), error), en);
    }
};

// Starts the tests with a core application only, so no display is needed. The moc file included
// after it is required because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestFriendlyErrors)
#include "test_friendly_errors.moc"
