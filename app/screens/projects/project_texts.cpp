/*
 * Holds the wording and small conversions the projects screens share: role names, colour text,
 * searching and sorting, and the messages around deletion and errors. The functions keep no state
 * between calls, except that oncePerLanguage returns a function which remembers its last result.
 * Texts are picked in the active language at the time of the call, so a screen has to ask again
 * after a language change.
 */
#include "screens/projects/project_texts.h"

#include "l10n/l.h"
#include "meetings/meeting_exception.h"

#include <QColor>
#include <algorithm>
#include <memory>

namespace mebrix::screens::projects {

using l10n::L;
using namespace Qt::StringLiterals;

QString roleLabel(const QString& role)
{
    if (role == u"lead"_s)
        return L::pick(u"Leitung"_s, u"Lead"_s);
    if (role == u"guest"_s)
        return L::pick(u"Gast"_s, u"Guest"_s);
    // Any other role, including an unknown one, reads as member; roleDescription falls back the
    // same way.
    return L::pick(u"Mitglied"_s, u"Member"_s);
}

QString roleDescription(const QString& role)
{
    if (role == u"lead"_s)
        return L::pick(u"Liest, schreibt und verwaltet die Mitglieder."_s, u"Reads, writes and manages the members."_s);
    if (role == u"guest"_s)
        return L::pick(u"Liest nur."_s, u"Reads only."_s);
    return L::pick(u"Liest und schreibt, löscht nur eigene Aufnahmen."_s,
        u"Reads and writes, deletes only their own recordings."_s);
}

QColor projectDotColor(const QString& color)
{
    if (const auto rgb = knowledge::parseHexColor(color))
        return QColor::fromRgba(*rgb);
    // Stands in for text that does not parse, so a dot can be painted in any case.
    return QColor(0x78, 0x77, 0xC6);
}

QString hexText(const QColor& color)
{
    // The mask drops the alpha byte and the padding restores leading zeros: red 0, green 10, blue
    // 255 gives "aff", then "000aff", then "#000AFF".
    return u"#"_s + QString::number(color.rgb() & 0xFFFFFF, 16).rightJustified(6, u'0').toUpper();
}

HexFieldResult readHexField(const QString& typed)
{
    QString text = typed.trimmed();
    // Blank input returns the default-constructed result and is not reported as invalid.
    if (text.isEmpty())
        return {};
    // Only the first "#" is dropped: "##12345" becomes "#12345", which has six characters but
    // fails the digit check below.
    if (const qsizetype hash = text.indexOf(u'#'); hash >= 0)
        text.remove(hash, 1);
    if (text.size() == 6) {
        bool ok = false;
        const uint value = text.toUInt(&ok, 16);
        // toUInt accepts a sign or "0x"; six plain hex digits only.
        const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c.toLower() >= u'a' && c.toLower() <= u'f');
        });
        if (ok && plain)
            return { HexFieldResult::Kind::color, 0xFF000000u | value };
    }
    return { HexFieldResult::Kind::invalid, 0 };
}

QString meetingCountText(std::optional<qint64> count)
{
    // An unknown count gives no text, whereas a known count of zero is still worded.
    if (!count)
        return {};
    return L::active().meetingCount(*count);
}

// Matches the trimmed search text anywhere in the name or description, ignoring case; a blank
// search keeps every project.
QList<knowledge::Project> visibleProjects(const QList<knowledge::Project>& projects, const QString& search)
{
    const QString needle = search.trimmed().toLower();
    QList<knowledge::Project> shown;
    for (const knowledge::Project& project : projects) {
        if (needle.isEmpty() || project.name.toLower().contains(needle)
            || project.description.toLower().contains(needle))
            shown << project;
    }
    // Stable, so projects whose names differ only in case keep their incoming order.
    std::stable_sort(shown.begin(), shown.end(), [](const knowledge::Project& a, const knowledge::Project& b) {
        return a.name.toLower() < b.name.toLower();
    });
    return shown;
}

// The name is joined in directly and not passed through arg, so a percent sign in it is left
// alone.
QString deleteProjectText(const QString& name, qint64 meetings)
{
    if (meetings == 0)
        return L::pick(u"Das Projekt „"_s + name + u"“ wird auf dem Gerät als gelöscht markiert. Es liegt kein Meeting darin."_s,
            u"The project “"_s + name + u"” will be marked as deleted on the device. It contains no meetings."_s);
    if (meetings == 1)
        return L::pick(u"Das Projekt „"_s + name
                + u"“ und das Meeting darin werden gelöscht. Beides bleibt auf dem Gerät wiederherstellbar."_s,
            u"The project “"_s + name
                + u"” and the meeting it contains will be deleted. Both remain restorable on the device."_s);
    return L::pick(u"Das Projekt „"_s + name + u"“ und alle "_s + QString::number(meetings)
            + u" Meetings darin werden gelöscht. Alles bleibt auf dem Gerät wiederherstellbar."_s,
        u"The project “"_s + name + u"” and all "_s + QString::number(meetings)
            + u" meetings it contains will be deleted. Everything remains restorable on the device."_s);
}

QString cascadeFailureTitle(const knowledge::CascadeOutcome& outcome)
{
    // With 5 of 5 deleted, only the project itself is left; 0 of 0 takes this branch too. With 3
    // of 5 the counts are given.
    if (outcome.meetingsDeleted >= outcome.meetingsTotal)
        return L::pick(u"Alle Meetings sind gelöscht, das Projekt selbst nicht. Bitte versuchen Sie es noch einmal."_s,
            u"All meetings were deleted, but the project itself was not. Please try again."_s);
    return L::pick(u"Es wurden "_s + QString::number(outcome.meetingsDeleted) + u" von "_s
            + QString::number(outcome.meetingsTotal)
            + u" Meetings gelöscht. Das Projekt bleibt bestehen, damit Sie es erneut versuchen können."_s,
        QString::number(outcome.meetingsDeleted) + u" of "_s + QString::number(outcome.meetingsTotal)
            + u" meetings were deleted. The project has been kept so that you can try again."_s);
}

QString oversightLine(qint64 holders)
{
    // The empty text tells the member section to leave the line out.
    if (holders <= 0)
        return {};
    if (holders == 1)
        return L::pick(u"Ein weiteres Konto sieht dieses Projekt über das Aufsichtsrecht."_s,
            u"One more account sees this project through the oversight right."_s);
    return L::pick(QString::number(holders) + u" weitere Konten sehen dieses Projekt über das Aufsichtsrecht."_s,
        QString::number(holders) + u" more accounts see this project through the oversight right."_s);
}

friendly_errors::FriendlyError projectFriendlyError(const std::exception_ptr& failure, const QString& context)
{
    friendly_errors::FriendlyError error = friendly_errors::friendlyError(L::active(), failure, context);
    try {
        // Rethrowing is the way to learn the type behind an exception_ptr. Only a not-found
        // failure gets its own title; others are swallowed here and keep the general one, and a
        // null pointer is not rethrown.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const meetings::MeetingNotFoundException&) {
        error.title = L::pick(u"Dieses Projekt ist nicht verfügbar."_s, u"This project is not available."_s);
    } catch (...) {
    }
    return error;
}

std::function<friendly_errors::FriendlyError()> oncePerLanguage(std::function<friendly_errors::FriendlyError()> make)
{
    // Shared, so copies of the returned function use one stored result. Only the latest language
    // is kept: German, English, German calls make three times, while repeated calls in one
    // language call it once.
    auto made = std::make_shared<std::optional<std::pair<settings::AppLanguage, friendly_errors::FriendlyError>>>();
    return [make = std::move(make), made] {
        const settings::AppLanguage language = L::active().language();
        if (!*made || (*made)->first != language)
            *made = std::pair { language, make() };
        return (*made)->second;
    };
}

} // namespace mebrix::screens::projects
