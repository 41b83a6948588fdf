/*
 * Supplies the German texts of the recording failures. Each constructor hands the base class a
 * message saying what happened and a hint saying what the user can do. Where a reason is passed
 * in, it is appended to the message, and most such types also keep it unprefixed for callers.
 */
#include "recording/recording_exception.h"

using namespace Qt::StringLiterals;

namespace mebrix::recording {

RecordingNetworkException::RecordingNetworkException(const QString& reason)
    : RecordingException(u"Die Appliance war nicht erreichbar: "_s + reason,
        u"Netz und Adresse pruefen, dann erneut suchen."_s)
    , m_reason(reason)
{
}

RecordingRejectedException::RecordingRejectedException(const QString& reason)
    : RecordingException(u"Die Appliance hat die Aufnahme abgelehnt: "_s + reason,
        u"Bei einem abgewiesenen Handshake ist meist der Token abgelaufen — dann neu anmelden. Sonst sagt "
        u"das "
        u"Geraeteprotokoll der Appliance mehr."_s)
    , m_reason(reason)
{
}

// The hint states that no audio was sent, so this type fits only a mismatch found before the first
// frame goes out.
RecordingPinMismatchException::RecordingPinMismatchException()
    : RecordingException(u"Verbindung abgelehnt: das Zertifikat passt nicht zum gepinnten Fingerprint."_s,
        u"Es wurde KEIN Audio gesendet. Entweder hat die Appliance ein neues Zertifikat bekommen oder es "
        u"antwortet ein fremdes Geraet."_s)
{
}

// The hint tells users they can end the old recording "here", so the place that shows it needs to
// offer that action.
RecordingAlreadyActiveException::RecordingAlreadyActiveException()
    : RecordingException(u"Auf dem Gerät läuft noch eine Aufnahme."_s,
        u"Eine vorherige Aufnahme wurde nicht ordentlich beendet, zum Beispiel weil die App abgestürzt ist. "
        u"Sie können sie hier beenden und dann neu starten."_s)
{
}

RecordingAccountDisabledException::RecordingAccountDisabledException()
    : RecordingException(u"Das Konto wurde gesperrt."_s, u"Die Appliance hat die Aufnahme beendet."_s)
{
}

// Static because the constructor below calls it while the base class is still being built. The
// text also says the recording was not started.
QString SessionSetupFailedException::defaultHint()
{
    return u"Ohne Session auf der Appliance kann kein Ton gespeichert werden. Die Aufnahme wurde deshalb "
           u"nicht gestartet."_s;
}

SessionSetupFailedException::SessionSetupFailedException(const QString& reason, const QString& hint)
    : RecordingException(
        u"Die Aufnahme-Session liess sich nicht anlegen: "_s + reason, hint.isEmpty() ? defaultHint() : hint)
{
}

// Takes the message as it is, without the prefix that the reason constructor puts in front.
SessionSetupFailedException::SessionSetupFailedException(Texts, const QString& message, const QString& hint)
    : RecordingException(message, hint)
{
}

// An empty hint stays empty on this path; the default is not filled in.
SessionSetupFailedException SessionSetupFailedException::withTexts(
    const QString& message, const QString& hint)
{
    return SessionSetupFailedException(Texts {}, message, hint);
}

MicUnavailableException::MicUnavailableException(const QString& reason)
    : RecordingException(u"Das Mikrofon liess sich nicht starten: "_s + reason,
        u"Belegt eine andere Anwendung das Geraet? Auf Windows zusaetzlich die Datenschutz-Einstellung fuer "
        u"Mikrofonzugriff pruefen."_s)
    , m_reason(reason)
{
}

MicPermissionDeniedException::MicPermissionDeniedException()
    : RecordingException(u"Kein Zugriff auf das Mikrofon."_s,
        u"Die Aufnahme braucht die Mikrofon-Berechtigung. Auf Android und iOS ist sie in den "
        u"App-Einstellungen nachtraeglich zu erteilen, wenn der Dialog schon abgelehnt wurde."_s)
{
}

} // namespace mebrix::recording
