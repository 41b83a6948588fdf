/*
 * Composes the German texts of the summary exceptions: the constructors pass a fixed or
 * device-given message and sometimes a hint to the base, and toString joins the two.
 */
#include "summary/summary_exception.h"

namespace mebrix::summary {

using namespace Qt::StringLiterals;

QString SummaryException::toString() const
{
    // Without a hint the message stands alone, with no trailing blank added.
    return hint().isEmpty() ? message() : message() + u' ' + hint();
}

SummaryNotReadyException::SummaryNotReadyException()
    : SummaryException(u"Zu diesem Meeting gibt es noch keine Zusammenfassung."_s)
{
}

SummaryUnknownModelException::SummaryUnknownModelException(const QString& deviceMessage)
    : SummaryException(deviceMessage, u"Ein anderes Modell waehlen oder den Standard nehmen."_s)
{
}

SummaryServerException::SummaryServerException(int statusCode, const QString& deviceMessage)
    : SummaryException(u"Unerwartete Antwort der Appliance (HTTP "_s + QString::number(statusCode) + u"): "_s
        + deviceMessage)
    , m_status(statusCode)
{
}

SummaryServerException SummaryServerException::noResult()
{
    // The status is a constant, not read from the reply; the message becomes "Unerwartete Antwort
    // der Appliance (HTTP 200): Antwort ohne Ergebnis."
    return SummaryServerException(200, u"Antwort ohne Ergebnis."_s);
}

SummaryServerException SummaryServerException::noRunId()
{
    return SummaryServerException(202, u"Antwort ohne Durchlauf-Kennung."_s);
}

SummaryNetworkException::SummaryNetworkException(const QString& message)
    : SummaryException(message, u"Netz und Adresse pruefen, dann erneut versuchen."_s)
{
}

SummaryPinMismatchException::SummaryPinMismatchException()
    : SummaryException(u"Die Appliance weist sich anders aus als bei der Einrichtung."_s,
        u"Es wurden keine Daten uebertragen."_s)
{
}

} // namespace mebrix::summary
