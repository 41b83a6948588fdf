#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace mebrix::widgets {

// One of the animal symbols a user can pick as their mark.
struct AvatarChoice {
    QString key;
    QString glyph;
    QString labelDe;
    QString labelEn;

    // The label in the active language.
    QString label() const;
};

// The fixed list, in its order.
const QList<AvatarChoice>& avatarChoices();
std::optional<AvatarChoice> avatarChoice(const QString& key);

// The symbol derived from a name: stable for a name; the fox for an empty one.
const AvatarChoice& avatarForName(const QString& name);
// The glyph shown for a user: their key's, or, when it is absent or unknown, the name's.
QString avatarGlyph(const std::optional<QString>& key, const QString& name);
// The label of a key in the active language; "Sinnbild" / "Symbol" for a key not in the list.
QString avatarLabel(const QString& key);

} // namespace mebrix::widgets
