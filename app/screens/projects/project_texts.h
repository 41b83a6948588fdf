#pragma once

#include "friendly_errors/friendly_error.h"
#include "knowledge/cascade_outcome.h"
#include "knowledge/project.h"

#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <array>
#include <exception>
#include <functional>
#include <optional>

// The projects screens' wordings and small rules, kept apart from the widgets so that tests can
// read them as tables.
namespace mebrix::screens::projects {

// The project roles in their order.
inline const QStringList kRoles { QStringLiteral("guest"), QStringLiteral("member"), QStringLiteral("lead") };

// Any role other than "lead" and "guest" reads as member.
QString roleLabel(const QString& role);
QString roleDescription(const QString& role);

// The eight preset colours, in order; a new project starts with the first.
inline const std::array<QString, 8> kPresetColors { QStringLiteral("#7877C6"), QStringLiteral("#8FD6AE"),
    QStringLiteral("#63C6CF"), QStringLiteral("#E0A22C"), QStringLiteral("#E97A72"), QStringLiteral("#B79CE8"),
    QStringLiteral("#7FB069"), QStringLiteral("#C48A5A") };

// A project's colour as drawn: its own when it parses, else opaque #7877C6.
QColor projectDotColor(const QString& color);
// "#" and six upper-case hex digits of the RGB value.
QString hexText(const QColor& color);

// What the hex field makes of typed text.
struct HexFieldResult {
    enum class Kind { empty, color, invalid } kind = Kind::empty;
    QRgb rgb = 0; // opaque; only with `color`
};
HexFieldResult readHexField(const QString& typed);

// "No meetings" / "1 meeting" / "n meetings"; empty when the count is unknown.
QString meetingCountText(std::optional<qint64> count);

// The loaded projects whose name or description contains the trimmed, lower-cased search text,
// sorted by lower-cased name.
QList<knowledge::Project> visibleProjects(const QList<knowledge::Project>& projects, const QString& search);

// The confirmation text for deleting a project holding `meetings` meetings.
QString deleteProjectText(const QString& name, qint64 meetings);
// The title of a cascade that kept the project.
QString cascadeFailureTitle(const knowledge::CascadeOutcome& outcome);
// The closing line about accounts that see the project through oversight; empty for none.
QString oversightLine(qint64 holders);

// The friendly wording of a failure on a project screen: a missing item is the project, not a
// meeting.
friendly_errors::FriendlyError projectFriendlyError(const std::exception_ptr& failure, const QString& context);

// A wording made once per language: a general wording leaves its note in the request log when it
// is made, not on every repaint.
std::function<friendly_errors::FriendlyError()> oncePerLanguage(std::function<friendly_errors::FriendlyError()> make);

} // namespace mebrix::screens::projects
