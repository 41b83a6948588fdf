/*
 * Builds the German texts of the probe failures: a message, mostly with endpoint and cause, and a
 * hint for the user. Only the handshake failure chooses its hint, by searching the error detail
 * for TLS alert names; the others have one set hint each.
 */
#include "pairing/fingerprint_probe_exception.h"

using namespace Qt::StringLiterals;

namespace mebrix::pairing {

namespace {

// For display only: an IPv6 host goes in without brackets.
QString endpoint(const QString& host, int port)
{
    return host + u':' + QString::number(port);
}

} // namespace

// limitMs is the limit that was set, not a measured time: 5000 reads "innerhalb von 5000 ms."
FingerprintTimeoutException::FingerprintTimeoutException(const QString& host, int port, qint64 limitMs)
    : FingerprintProbeException(u"Keine Antwort von "_s + endpoint(host, port) + u" innerhalb von "_s
            + QString::number(limitMs) + u" ms."_s,
        u"Firewall, falsches Netz, oder die Appliance horcht auf einem anderen Port als im SRV-Record."_s)
{
}

// The hint is computed from the parameter, because the base class is initialised before m_detail.
FingerprintHandshakeException::FingerprintHandshakeException(
    const QString& host, int port, const QString& detail)
    : FingerprintProbeException(
        u"TLS-Handshake mit "_s + endpoint(host, port) + u" fehlgeschlagen: "_s + detail, hintFor(detail))
    , m_detail(detail)
{
}

QString FingerprintHandshakeException::hintFor(const QString& detail)
{
    // OpenSSL words the alerts with blanks ("tlsv1 alert internal error"), other TLS stacks with
    // underscores; both count.
    const QString upper = detail.toUpper().replace(u' ', u'_');
    // "tlsv1 alert internal error" has become "TLSV1_ALERT_INTERNAL_ERROR" by now, so the
    // substring test finds it whatever surrounds the alert name.
    if (upper.contains(u"INTERNAL_ERROR"_s) || upper.contains(u"UNRECOGNIZED_NAME"_s))
        return u"Das ist die SNI-Falle: die Gegenstelle bricht ab, weil die Anfrage keinen oder keinen ihr "
               u"bekannten "
               u"Servernamen mitbringt (Caddy ohne default_sni). Der Client nimmt die SNI aus dem TXT-Feld "
               u"device, "
               u"ersatzweise aus dem Hostnamen der Discovery — annonciert die Appliance beides nicht, geht "
               u"die "
               u"Anfrage SNI-los raus und landet wieder hier."_s;
    // Any other detail, an empty one included, gets this general hint.
    return u"Spricht der Port ueberhaupt TLS? Ein blankes HTTP auf 443 schlaegt hier genauso fehl wie ein zu "
           u"alter "
           u"Protokollstand."_s;
}

// The probe also uses this for a connection attempt that timed out before the handshake.
FingerprintUnreachableException::FingerprintUnreachableException(
    const QString& host, int port, const QString& detail)
    : FingerprintProbeException(u"Keine Verbindung zu "_s + endpoint(host, port) + u": "_s + detail,
        u"Antwortet die Adresse aus dem mDNS-Record ueberhaupt? Bei mehreren Adressen die anderen probieren."_s)
    , m_detail(detail)
{
}

FingerprintMissingCertificateException::FingerprintMissingCertificateException(const QString& host, int port)
    : FingerprintProbeException(
        u"Die Verbindung zu "_s + endpoint(host, port) + u" hat kein Zertifikat vorgelegt."_s,
        u"Sollte nicht vorkommen — bitte im Spike-Protokoll festhalten."_s)
{
}

} // namespace mebrix::pairing
