#pragma once

#include <QString>
#include <exception>
#include <optional>

namespace mebrix::l10n {
class L;
}

namespace mebrix::friendly_errors {

// What a user sees of a failure: a short title and an optional hint in their language.
struct FriendlyError {
    QString title;
    std::optional<QString> hint;
    // The general text of a table (no wording of its own for this kind of failure).
    bool generalFallback = false;

    // The title, or the title, a line feed and the hint.
    QString combined() const;

    friend bool operator==(const FriendlyError&, const FriendlyError&) = default;
};

// The friendly wording of a failure, chosen by its dynamic type. A failure without wording of its
// own gets the general text and leaves exactly one note in the request log, naming its type, the
// screen (`contextLabel`, e.g. "assistent", "meetingdetail"; may be empty) and its shortened text.
FriendlyError friendlyError(const l10n::L& texts, const std::exception& failure, const QString& contextLabel);
// The same for a caught exception of any kind (`catch (...)` + std::current_exception()).
FriendlyError friendlyError(
    const l10n::L& texts, const std::exception_ptr& failure, const QString& contextLabel);

// The text of a failure in the request log's note: every run of white space becomes one blank,
// trimmed, and longer than 160 characters: the first 157 followed by "...".
QString shortenForLog(const QString& text);

// The name of an exception's type as logs show it: typeName() of our own families, the class name
// (without the app's namespaces) of anything else.
QString failureTypeName(const std::exception& failure);

} // namespace mebrix::friendly_errors
