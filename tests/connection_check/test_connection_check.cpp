// The connection check's pure parts: reading the device status, the problem each failure stands
// for (with the services stage's own reading of a 403), the progress rule and the row texts.
#include "connection_check/connection_check.h"
#include "connection_check/connection_check_texts.h"
#include "connection_check/device_status.h"
#include "l10n/l.h"
#include "pairing/fingerprint_probe_exception.h"
#include "pairing/pairing_errors.h"
#include "transport/auth_exception.h"
#include "trust/trust_store_corrupted_exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace mebrix;
using namespace mebrix::connection_check;
using OptionalProblem = std::optional<CheckProblem>;

// These have to stand at global scope and before the data functions, which use the types as
// columns. The optionals are registered as whole types, because an empty one is a valid
// expectation.
Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(mebrix::connection_check::ConnectionStage)
Q_DECLARE_METATYPE(mebrix::connection_check::StageOutcome)
Q_DECLARE_METATYPE(mebrix::connection_check::ConnectionReport)
Q_DECLARE_METATYPE(std::optional<mebrix::connection_check::CheckProblem>)
Q_DECLARE_METATYPE(std::optional<mebrix::connection_check::DeviceStatus>)

namespace {

// Builds the exception as exactly type E and wraps it without a throw. The type must be the
// concrete one: an exception passed on as its base class would be copied as the base, and
// problemFor() would see the wrong kind.
template <class E, class... Args> std::exception_ptr make(Args&&... args)
{
    return std::make_exception_ptr(E(std::forward<Args>(args)...));
}

// Objects and arrays come back as they are. Anything else, text that doesn't parse included, gives
// null, so a typing mistake in a row looks like a missing answer.
QJsonValue json(const char* text)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text));
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    return QJsonValue();
}

// Turns the optional into text so that a failed comparison names both problems.
QString problemName(const OptionalProblem& problem)
{
    return problem ? toString(*problem) : u"none"_s;
}

// Leaves the later fields empty unless given. To set the detail, the problem and the time before
// it must be passed too, as std::nullopt if there are none.
StageOutcome outcome(ConnectionStage stage, StageState state, OptionalProblem problem = std::nullopt,
    std::optional<qint64> ms = std::nullopt, std::optional<QString> detail = std::nullopt)
{
    return { stage, state, problem, ms, detail };
}

// Made for readable failure messages, and leaves out time and detail. Two reports that differ only
// there look the same, so it can't replace comparing the reports themselves.
QString describe(const ConnectionReport& report)
{
    QStringList parts;
    for (const StageOutcome& o : report)
        parts.append(toString(o.stage) + u'/' + toString(o.state)
            + (o.problem ? u'/' + toString(*o.problem) : QString()));
    return parts.join(u", "_s);
}

// The three stages in the order in which the check goes through them; withRunningStage() depends
// on that order.
const auto reachable = ConnectionStage::reachable;
const auto authenticated = ConnectionStage::authenticated;
const auto services = ConnectionStage::services;

} // namespace

// The slots work on values alone: no device, no event loop and no state shared between them.
class TestConnectionCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The stage belongs to the input because the same failure can mean different things: a plain
    // 403 is a disabled account while signing in, but a server error at the services stage.
    void problemForFailure_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<ConnectionStage>("stage");
        QTest::addColumn<OptionalProblem>("expected");

        using namespace transport;
        // An empty result means that the failure has no problem assigned; it is not the same as
        // serverError.
        const OptionalProblem none;
        // The pairing errors come from functions that return a finished exception, so they are
        // wrapped directly and not through make().
        QTest::newRow("not signed in") << std::make_exception_ptr(pairing::notLoggedInError())
                                       << authenticated << OptionalProblem(CheckProblem::sessionExpired);
        QTest::newRow("token rejected") << make<AuthTokenRejectedException>() << authenticated
                                        << OptionalProblem(CheckProblem::sessionExpired);
        QTest::newRow("not pinned") << std::make_exception_ptr(pairing::notPinnedError()) << reachable
                                    << OptionalProblem(CheckProblem::notPinned);
        // The code decides and not the status: 400 says nothing about accounts by itself.
        QTest::newRow("server: code account_disabled")
            << make<AuthServerException>(400, u"gesperrt"_s, QStringList { u"account_disabled"_s })
            << services << OptionalProblem(CheckProblem::accountDisabled);
        QTest::newRow("server 401") << make<AuthServerException>(401, u"x"_s) << authenticated
                                    << OptionalProblem(CheckProblem::sessionExpired);
        // Unlike 403, a 401 means an expired session at this stage as well, since a session can
        // end between two steps.
        QTest::newRow("server 401, services") << make<AuthServerException>(401, u"x"_s) << services
                                              << OptionalProblem(CheckProblem::sessionExpired);
        QTest::newRow("server 403, signing in") << make<AuthServerException>(403, u"x"_s) << authenticated
                                                << OptionalProblem(CheckProblem::accountDisabled);
        // Sign-in has just passed: a 403 without the code is the device's fault.
        QTest::newRow("server 403, services") << make<AuthServerException>(403, u"x"_s) << services
                                              << OptionalProblem(CheckProblem::serverError);
        // With the code the device says outright what is wrong, so the special reading of 403 at
        // this stage doesn't apply.
        QTest::newRow("server 403 with the code, services")
            << make<AuthServerException>(403, u"x"_s, QStringList { u"account_disabled"_s }) << services
            << OptionalProblem(CheckProblem::accountDisabled);
        QTest::newRow("server 500") << make<AuthServerException>(500, u"x"_s) << services
                                    << OptionalProblem(CheckProblem::serverError);
        QTest::newRow("server 404, signing in") << make<AuthServerException>(404, u"x"_s) << authenticated
                                                << OptionalProblem(CheckProblem::serverError);
        // An exception of its own type is as clear as the code, so it keeps its meaning at the
        // services stage too.
        QTest::newRow("account disabled") << make<AuthAccountDisabledException>() << services
                                          << OptionalProblem(CheckProblem::accountDisabled);
        QTest::newRow("network") << make<AuthNetworkException>(u"Verbindung abgerissen"_s) << authenticated
                                 << OptionalProblem(CheckProblem::notReachable);
        // A time-out is the same exception type as a broken connection and leads to the same
        // advice, to check address and network.
        QTest::newRow("time-out") << make<AuthNetworkException>(u"Zeitueberschreitung nach 5s"_s) << services
                                  << OptionalProblem(CheckProblem::notReachable);
        // The probe has its own time-out exception, with host, port and the limit in milliseconds;
        // it must end up as the same problem as the transport's.
        QTest::newRow("probe time-out") << make<pairing::FingerprintTimeoutException>(u"10.0.0.1"_s, 8443,
            5000) << reachable << OptionalProblem(CheckProblem::notReachable);
        // Must not fall in with the network failures: its row text is the security warning, not a
        // hint to check the network.
        QTest::newRow("pin mismatch") << make<AuthPinMismatchException>(u"anderes Zertifikat"_s) << services
                                      << OptionalProblem(CheckProblem::fingerprintMismatch);
        // The 200 is an argument of the exception; it doesn't turn the failure into a server
        // error.
        QTest::newRow("not mebrix") << make<AuthNotMebrixException>(200) << services << none;
        QTest::newRow("invalid credentials")
            << make<AuthInvalidCredentialsException>() << authenticated << none;
        QTest::newRow("probe unreachable")
            << make<pairing::FingerprintUnreachableException>(u"10.0.0.1"_s, 8443, u"refused"_s) << reachable
            << none;
        QTest::newRow("trust store corrupted")
            << make<trust::TrustStoreCorruptedException>(u"mebrix-demo"_s) << reachable << none;
        // An unknown exception stays without a problem here. The row text then falls back to the
        // sentence about an unexpected response, see the last row of the texts.
        QTest::newRow("anything else")
            << std::make_exception_ptr(std::runtime_error("boom")) << services << none;
    }

    void problemForFailure()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(ConnectionStage, stage);
        QFETCH(OptionalProblem, expected);
        QCOMPARE(problemName(problemFor(failure, stage)), problemName(expected));
    }

    // Only a JSON object gives a status at all. Inside it, a missing or mistyped part falls back
    // to its default and does not spoil the rest.
    void deviceStatus_data()
    {
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<std::optional<DeviceStatus>>("expected");

        // The latency is cut and not rounded, so 42.9 becomes 42, and the spaces around the model
        // name are removed.
        QTest::newRow("complete") << json(R"({"version": "0.3.1", "schema": 1,
            "whisper": {"reachable": true, "latency_ms": 42.9},
            "llm": {"reachable": true, "default_model": "  llama3  ", "default_model_present": true},
            "queue": {"queued": 2, "running": 1}})")
                                  << std::optional(
                                         DeviceStatus { { true, 42 }, { true, u"llama3"_s, true }, {} });
        // Nothing is converted: the text "true", the number 1 and "yes" all count as false, the
        // text "5" gives no latency, and the number 7 gives an empty model name.
        QTest::newRow("only JSON true counts")
            << json(R"({"whisper": {"reachable": "true", "latency_ms": "5"},
            "llm": {"reachable": 1, "default_model": 7, "default_model_present": "yes"}})")
            << std::optional(DeviceStatus { { false, std::nullopt }, { false, u""_s, false }, {} });
        // Each part has the wrong type, which reads the same as if it were absent, so this row and
        // the empty object expect the same status.
        QTest::newRow("parts not objects") << json(R"({"whisper": [true], "llm": "ready", "queue": null})")
                                           << std::optional(DeviceStatus {});
        QTest::newRow("empty object") << json("{}") << std::optional(DeviceStatus {});
        QTest::newRow("array") << json("[1]") << std::optional<DeviceStatus>();
        // Made directly because json() can't produce an undefined value; its fallback is null.
        QTest::newRow("none") << QJsonValue(QJsonValue::Undefined) << std::optional<DeviceStatus>();
        QTest::newRow("text") << QJsonValue(u"ok"_s) << std::optional<DeviceStatus>();
    }

    void deviceStatus()
    {
        QFETCH(QJsonValue, answer);
        QFETCH(std::optional<DeviceStatus>, expected);
        QCOMPARE(DeviceStatus::tryFrom(answer), expected);
    }

    // The rule on trial: after an ok stage the next one is shown as running, until there is none
    // left. A stage with another result ends the list.
    void runningStage_data()
    {
        QTest::addColumn<ConnectionReport>("reported");
        QTest::addColumn<ConnectionReport>("shown");

        // Carries a time, so the full comparison notices if passed stages are rebuilt and not
        // copied.
        const auto ok1 = outcome(reachable, StageState::ok, std::nullopt, 12);
        const auto ok2 = outcome(authenticated, StageState::ok);
        // Before any result has come in, the first stage already shows as running.
        QTest::newRow("start") << ConnectionReport {}
                               << ConnectionReport { outcome(reachable, StageState::running) };
        QTest::newRow("reachable passed")
            << ConnectionReport { ok1 }
            << ConnectionReport { ok1, outcome(authenticated, StageState::running) };
        QTest::newRow("signed in") << ConnectionReport { ok1, ok2 }
                                   << ConnectionReport { ok1, ok2, outcome(services, StageState::running) };
        // Nothing is added after a failure, because the later stages won't be started.
        const auto failed = outcome(reachable, StageState::failed, CheckProblem::fingerprintMismatch);
        QTest::newRow("first failed") << ConnectionReport { failed } << ConnectionReport { failed };
        const ConnectionReport done { ok1, ok2,
            outcome(services, StageState::ok, std::nullopt, std::nullopt, u"m"_s) };
        // The last stage is ok but has no successor, so the report stays as it is, its detail
        // included.
        QTest::newRow("all done") << done << done;
        const ConnectionReport unsupported { ok1, ok2, outcome(services, StageState::unsupported) };
        QTest::newRow("unsupported") << unsupported << unsupported;
    }

    void runningStage()
    {
        QFETCH(ConnectionReport, reported);
        QFETCH(ConnectionReport, shown);
        // Compared first as text, since that failure is easy to read; the comparison after it also
        // covers times and details.
        QCOMPARE(describe(withRunningStage(reported)), describe(shown));
        QCOMPARE(withRunningStage(reported), shown);
    }

    // Both languages stand side by side in one row, so a text changed in only one of them fails.
    void texts_data()
    {
        QTest::addColumn<StageOutcome>("outcome");
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("english");

        QTest::newRow("running") << outcome(services, StageState::running) << u"Wird geprüft …"_s
                                 << u"Checking …"_s;
        // The time goes into the sentence as plain digits, without a thousands separator: 1234 and
        // not 1.234 or 1,234.
        QTest::newRow("ok reachable") << outcome(reachable, StageState::ok, std::nullopt, 1234)
                                      << u"Das Gerät hat geantwortet (1234 ms), Fingerabdruck geprüft."_s
                                      << u"The device responded (1234 ms), fingerprint verified."_s;
        QTest::newRow("ok signed in") << outcome(authenticated, StageState::ok)
                                      << u"Die Sitzung ist gültig."_s << u"The session is valid."_s;
        // The outcome has a detail, but the sentence for a passed stage must not show it. Only the
        // row for the missing model uses one.
        QTest::newRow("ok services") << outcome(services, StageState::ok, std::nullopt, std::nullopt, u"m"_s)
                                     << u"Transkription und KI-Modell sind bereit."_s
                                     << u"Transcription and AI model are ready."_s;
        QTest::newRow("unsupported") << outcome(services, StageState::unsupported)
                                     << u"Vom Gerät nicht unterstützt."_s
                                     << u"Not supported by this device."_s;
        // Skipped is not failed: the sentence points to the step before and names no problem of
        // its own.
        QTest::newRow("skipped") << outcome(services, StageState::skipped)
                                 << u"Nicht geprüft, weil der Schritt davor nicht durchkam."_s
                                 << u"Not checked, because the previous step did not pass."_s;
        QTest::newRow("not reachable") << outcome(reachable, StageState::failed, CheckProblem::notReachable)
                                       << u"Nicht erreichbar. Bitte Adresse und Netz prüfen."_s
                                       << u"Not reachable. Please check the address and network."_s;
        QTest::newRow("fingerprint")
            << outcome(reachable, StageState::failed, CheckProblem::fingerprintMismatch)
            << u"Sicherheitswarnung: Das Gerät weist sich anders aus als beim Einrichten. "
               u"Verbinden Sie sich nicht, bevor das geklärt ist."_s
            << u"Security warning: the device identifies itself differently than during "
               u"setup. Do not connect until this is resolved."_s;
        QTest::newRow("not pinned") << outcome(reachable, StageState::failed, CheckProblem::notPinned)
                                    << u"Für dieses Gerät ist kein Fingerabdruck gespeichert."_s
                                    << u"No fingerprint is stored for this device."_s;
        QTest::newRow("session expired")
            << outcome(authenticated, StageState::failed, CheckProblem::sessionExpired)
            << u"Die Sitzung ist abgelaufen. Bitte neu anmelden."_s
            << u"The session has expired. Please sign in again."_s;
        QTest::newRow("account disabled")
            << outcome(authenticated, StageState::failed, CheckProblem::accountDisabled)
            << u"Das Konto ist gesperrt."_s << u"This account is disabled."_s;
        // Speech recognition and model have separate sentences although they belong to one stage,
        // so the user learns which of the two is not ready.
        QTest::newRow("transcription")
            << outcome(services, StageState::failed, CheckProblem::transcriptionNotReady)
            << u"Die Transkription ist nicht bereit."_s << u"Transcription is not ready."_s;
        QTest::newRow("model not ready")
            << outcome(services, StageState::failed, CheckProblem::modelNotReady)
            << u"Das KI-Modell ist nicht bereit."_s << u"The AI model is not ready."_s;
        // The detail carries the model's name and goes into the sentence in brackets, so that it
        // is clear which model the device lacks.
        QTest::newRow("model missing") << outcome(
            services, StageState::failed, CheckProblem::modelMissing, std::nullopt, u"qwen2.5:14b"_s)
                                       << u"Das Standardmodell liegt nicht auf dem Gerät (qwen2.5:14b)."_s
                                       << u"The default model is not present on the device (qwen2.5:14b)."_s;
        QTest::newRow("server error")
            << outcome(services, StageState::failed, CheckProblem::serverError)
            << u"Das Gerät hat unerwartet geantwortet."_s << u"The device gave an unexpected response."_s;
        // A failed stage without a problem must still say something. It gets the sentence of
        // serverError, which covers the failures that problemFor() leaves open.
        QTest::newRow("no problem") << outcome(services, StageState::failed)
                                    << u"Das Gerät hat unerwartet geantwortet."_s
                                    << u"The device gave an unexpected response."_s;
    }

    void texts()
    {
        // Within this function the fetched value hides the helper of the same name.
        QFETCH(StageOutcome, outcome);
        QFETCH(QString, german);
        QFETCH(QString, english);
        // The locale is passed in explicitly, so the result doesn't depend on the language of the
        // machine running the test.
        QCOMPARE(outcomeMessage(l10n::L::forLocale(u"de"_s), outcome), german);
        QCOMPARE(outcomeMessage(l10n::L::forLocale(u"en"_s), outcome), english);
    }

    void stageTitles()
    {
        const l10n::L& de = l10n::L::forLocale(u"de"_s);
        const l10n::L& en = l10n::L::forLocale(u"en"_s);
        // The titles are compared as one list, which also catches two stages with swapped titles.
        QCOMPARE(QStringList(
                     { stageTitle(de, reachable), stageTitle(de, authenticated), stageTitle(de, services) }),
            QStringList({ u"Erreichbar"_s, u"Angemeldet"_s, u"Dienste bereit"_s }));
        QCOMPARE(QStringList(
                     { stageTitle(en, reachable), stageTitle(en, authenticated), stageTitle(en, services) }),
            QStringList({ u"Reachable"_s, u"Signed in"_s, u"Services ready"_s }));
    }
};

QTEST_GUILESS_MAIN(TestConnectionCheck)
#include "test_connection_check.moc"
