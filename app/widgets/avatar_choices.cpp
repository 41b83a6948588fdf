/*
 * Keeps the fixed table of animal symbols and turns a stored key or a user's name into an entry of
 * it. A key is looked up by scanning the table, while a name is hashed to an index. avatarGlyph
 * joins both paths, so a missing or unknown key still yields a glyph.
 */
#include "widgets/avatar_choices.h"

#include "l10n/l.h"

namespace mebrix::widgets {

QString AvatarChoice::label() const
{
    return l10n::L::pick(labelDe, labelEn);
}

const QList<AvatarChoice>& avatarChoices()
{
    // Built on the first call and kept until the program ends, so the references that
    // avatarForName hands out stay valid. Order and length matter: the name hash picks by index,
    // so inserting, removing or moving entries gives existing names another symbol.
    static const QList<AvatarChoice> choices {
        { QStringLiteral("fuchs"), QStringLiteral("\U0001F98A"), QStringLiteral("Fuchs"),
            QStringLiteral("Fox") },
        { QStringLiteral("eule"), QStringLiteral("\U0001F989"), QStringLiteral("Eule"),
            QStringLiteral("Owl") },
        { QStringLiteral("baer"), QStringLiteral("\U0001F43B"), QStringLiteral("Bär"),
            QStringLiteral("Bear") },
        { QStringLiteral("katze"), QStringLiteral("\U0001F431"), QStringLiteral("Katze"),
            QStringLiteral("Cat") },
        { QStringLiteral("hase"), QStringLiteral("\U0001F430"), QStringLiteral("Hase"),
            QStringLiteral("Rabbit") },
        { QStringLiteral("reh"), QStringLiteral("\U0001F98C"), QStringLiteral("Reh"),
            QStringLiteral("Deer") },
        { QStringLiteral("wolf"), QStringLiteral("\U0001F43A"), QStringLiteral("Wolf"),
            QStringLiteral("Wolf") },
        { QStringLiteral("luchs"), QStringLiteral("\U0001F406"), QStringLiteral("Luchs"),
            QStringLiteral("Lynx") },
        { QStringLiteral("rabe"), QStringLiteral("\U0001F426"), QStringLiteral("Rabe"),
            QStringLiteral("Raven") },
        { QStringLiteral("reiher"), QStringLiteral("\U0001F9A2"), QStringLiteral("Reiher"),
            QStringLiteral("Heron") },
        { QStringLiteral("otter"), QStringLiteral("\U0001F9A6"), QStringLiteral("Otter"),
            QStringLiteral("Otter") },
        { QStringLiteral("dachs"), QStringLiteral("\U0001F9A1"), QStringLiteral("Dachs"),
            QStringLiteral("Badger") },
    };
    return choices;
}

std::optional<AvatarChoice> avatarChoice(const QString& key)
{
    for (const AvatarChoice& choice : avatarChoices()) {
        if (choice.key == key)
            return choice;
    }
    return std::nullopt;
}

const AvatarChoice& avatarForName(const QString& name)
{
    const QList<AvatarChoice>& choices = avatarChoices();
    if (name.isEmpty())
        return choices.first();
    quint32 h = 0;
    // The modulo at each step keeps the sum far from overflowing 32 bits. Example: "Al" gives 65 +
    // 108 = 173, and 173 % 12 = 5 picks "reh". Being a plain sum, it gives names with the same
    // letters in another order the same symbol.
    for (const QChar unit : name)
        h = (h + unit.unicode()) % 100003;
    return choices.at(int(h % choices.size()));
}

QString avatarGlyph(const std::optional<QString>& key, const QString& name)
{
    if (key) {
        // A key that is not in the table falls through to the name instead of giving an empty
        // glyph.
        if (const auto choice = avatarChoice(*key))
            return choice->glyph;
    }
    return avatarForName(name).glyph;
}

QString avatarLabel(const QString& key)
{
    if (const auto choice = avatarChoice(key))
        return choice->label();
    return l10n::L::pick(QStringLiteral("Sinnbild"), QStringLiteral("Symbol"));
}

} // namespace mebrix::widgets
