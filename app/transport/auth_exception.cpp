/*
 * Holds the German texts for the failures of device calls. The constructors hand the base class a
 * message and a second text with advice, and some also keep the raw facts, such as a status or a
 * list of problems, for code that needs more than the wording. These texts are shown to people, so
 * code should tell failures apart by type and accessor.
 */
#include "transport/auth_exception.h"

using namespace Qt::StringLiterals;

namespace mebrix::transport {

// The reason is used twice, inside the message and as a member, which is why it is taken by
// reference and not moved.
AuthNetworkException::AuthNetworkException(const QString& reason)
    : AuthException(u"Die Appliance war nicht erreichbar: "_s + reason,
        u"Adresse, Port und Netz pruefen; danach erneut suchen."_s)
    , m_reason(reason)
{
}

// The technical detail stays out of the message and is reachable through its accessor alone.
AuthPinMismatchException::AuthPinMismatchException(QString technicalDetail)
    : AuthException(u"Verbindung abgelehnt: das Zertifikat passt nicht zum gepinnten Fingerprint."_s,
        u"Es wurden KEINE Zugangsdaten gesendet. Entweder hat die Appliance ein neues Zertifikat bekommen "
        u"(dann Pin nach Bestaetigung durch den Administrator erneuern) oder es antwortet ein fremdes Geraet."_s)
    , m_detail(std::move(technicalDetail))
{
}

// The status is not part of the text. It can be 0 when no status line was received.
AuthNotMebrixException::AuthNotMebrixException(int statusCode)
    : AuthException(u"Unter dieser Adresse antwortet kein Mebrix-Dienst."_s,
        u"Die Verbindung steht, aber die Antwort kommt nicht von der Appliance."_s)
    , m_status(statusCode)
{
}

// The base is initialised before the members, so the message is built from detail while it is
// still intact; moving it into m_detail comes after. Status 500 with detail "x" gives "... (HTTP
// 500): x".
AuthServerException::AuthServerException(int statusCode, QString detail, QStringList problems)
    : AuthException(
        u"Unerwartete Antwort der Appliance (HTTP "_s + QString::number(statusCode) + u"): "_s + detail,
        u"Passt die App-Version zur Appliance? Device-Sessions gibt es erst ab v0.2.5."_s)
    , m_status(statusCode)
    , m_detail(std::move(detail))
    , m_problems(std::move(problems))
{
}

AuthAccountDisabledException::AuthAccountDisabledException()
    : AuthException(u"Das Konto ist gesperrt."_s, u"Die Appliance hat den Zugang deaktiviert."_s)
{
}

AuthTokenRejectedException::AuthTokenRejectedException()
    : AuthException(u"Die Appliance hat den gespeicherten Token abgelehnt."_s,
        u"Die Session ist abgelaufen oder wurde serverseitig beendet. Neu anmelden."_s)
{
}

AuthInvalidCredentialsException::AuthInvalidCredentialsException()
    : AuthException(u"Anmeldung fehlgeschlagen: Nutzername oder Passwort stimmt nicht."_s,
        u"Die Appliance unterscheidet aus Prinzip nicht zwischen falschem Namen, falschem Passwort und "
        u"deaktiviertem Konto."_s)
{
}

// Only the message comes from the device. The figures in the advice are fixed text and do not
// follow the answer.
AuthLockedOutException::AuthLockedOutException(const QString& detail)
    : AuthException(detail,
        u"Die Appliance sperrt nach 5 Fehlversuchen fuer 15 Minuten. Warten, nicht weiter probieren — jeder "
        u"Versuch zaehlt erneut."_s)
{
}

AuthCurrentPasswordWrongException::AuthCurrentPasswordWrongException()
    : AuthException(u"Das bisherige Passwort stimmt nicht."_s,
        u"Fehlversuche zaehlen in dieselbe Sperre wie beim Anmelden."_s)
{
}

// The message stays general; the single reasons travel in problems and have to be shown from
// there.
AuthPasswordRejectedException::AuthPasswordRejectedException(QStringList problems)
    : AuthException(u"Das neue Passwort erfuellt die Anforderungen nicht."_s,
        u"Die Appliance nennt die Gruende einzeln."_s)
    , m_problems(std::move(problems))
{
}

} // namespace mebrix::transport
