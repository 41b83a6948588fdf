/*
 * Turns an exception into the title and hint a user sees. The registry is asked first; if it has
 * nothing, or only a family's general text, one note goes to the request log. The overload for
 * exception pointers unpacks the exception and hands it to the other one, so the lookup exists
 * only once.
 */
#include "friendly_errors/friendly_error.h"

#include "errors/mebrix_exception.h"
#include "friendly_errors/friendly_error_registry.h"
#include "friendly_errors/shared_texts.h"
#include "transport/request_log.h"

#include <QRegularExpression>

namespace mebrix::friendly_errors {

using namespace Qt::StringLiterals;

QString FriendlyError::combined() const
{
    return hint ? title + u'\n' + *hint : title;
}

QString shortenForLog(const QString& text)
{
    static const QRegularExpression whiteSpace(u"\\s+"_s);
    QString shortened = QString(text).replace(whiteSpace, u" "_s).trimmed();
    // The limit includes the dots: 160 characters stay as they are, while 161 become 157 plus
    // three, again 160.
    if (shortened.size() > 160)
        shortened = shortened.left(157) + u"..."_s;
    return shortened;
}

QString failureTypeName(const std::exception& failure)
{
    if (const auto* own = dynamic_cast<const errors::MebrixException*>(&failure))
        return own->typeName();
    return FriendlyErrorRegistry::className(typeid(failure));
}

namespace {

FriendlyError generalFallback(const l10n::L& texts)
{
    return { shared::unexpectedError().in(texts), shared::tryAgain().in(texts), true };
}

// One line per failure that had no wording of its own, so that it can be found again later.
void noteFallback(const QString& typeName, const QString& contextLabel, const QString& message)
{
    QString note = u"Sammelmeldung: "_s + typeName;
    if (!contextLabel.isEmpty())
        note += u" bei "_s + contextLabel;
    const QString shortMessage = shortenForLog(message);
    if (!shortMessage.isEmpty())
        note += u": "_s + shortMessage;
    transport::RequestLog::instance().note(note);
}

} // namespace

FriendlyError friendlyError(const l10n::L& texts, const std::exception& failure, const QString& contextLabel)
{
    // The flag is set both by a family fallback row and by the general text used when no row fits,
    // so both cases are logged below.
    FriendlyError wording
        = FriendlyErrorRegistry::builtIn().find(texts, failure).value_or(generalFallback(texts));
    if (wording.generalFallback) {
        // The families' messages are the developer texts; what() of anything else is its only text.
        const auto* own = dynamic_cast<const errors::MebrixException*>(&failure);
        noteFallback(
            failureTypeName(failure), contextLabel, own ? own->message() : QString::fromUtf8(failure.what()));
    }
    return wording;
}

FriendlyError friendlyError(
    const l10n::L& texts, const std::exception_ptr& failure, const QString& contextLabel)
{
    try {
        // Rethrowing is the only way to get at the exception behind the pointer. A null pointer
        // must not be rethrown; it skips both handlers and ends at the note after them.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception& caught) {
        // This overload writes the note itself if one is due, so adding one here would log the
        // failure twice.
        return friendlyError(texts, caught, contextLabel);
    } catch (...) {
        noteFallback(u"unbekannter Typ"_s, contextLabel, {});
        return generalFallback(texts);
    }
    noteFallback(u"keine Ausnahme"_s, contextLabel, {});
    return generalFallback(texts);
}

} // namespace mebrix::friendly_errors
