/*
 * Holds the fixed German wording of the meeting failures that carry no text from the appliance.
 */
#include "meetings/meeting_exception.h"

namespace mebrix::meetings {

using namespace Qt::StringLiterals;

// Returns the exception instead of throwing it, so the caller has to write the throw itself.
MeetingException MeetingException::notAMeeting()
{
    return MeetingException(u"Die Antwort war kein Meeting."_s);
}

MeetingException MeetingException::emptyTitle()
{
    return MeetingException(u"Ein Titel darf nicht leer sein."_s);
}

MeetingNotFoundException::MeetingNotFoundException()
    : MeetingException(
        u"Dieses Meeting gibt es nicht mehr."_s, u"Es wurde vermutlich auf einem anderen Gerät gelöscht."_s)
{
}

// The hint names both explanations because a mismatch alone cannot tell them apart.
MeetingPinMismatchException::MeetingPinMismatchException()
    : MeetingException(u"Verbindung abgelehnt: das Zertifikat passt nicht zum gepinnten Fingerprint."_s,
        u"Entweder hat die Appliance ein neues Zertifikat bekommen oder es antwortet ein fremdes Gerät."_s)
{
}

} // namespace mebrix::meetings
