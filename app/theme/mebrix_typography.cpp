/*
 * Maps each text style to its numbers in metrics(), from which the font, colour and line spacing
 * are all derived, so a change there reaches all three.
 */
#include "theme/mebrix_typography.h"

namespace mebrix::theme {

QStringList MebrixTypography::families()
{
    // Order matters: Qt tries the families from first to last.
    return { QStringLiteral("Montserrat"), QStringLiteral("Segoe UI"), QStringLiteral("Roboto"),
        QStringLiteral("Helvetica Neue"), QStringLiteral("Arial") };
}

TextStyleSpec MebrixTypography::metrics(TextStyle style)
{
    switch (style) {
    case TextStyle::DisplaySmall:
        return { 34, 600, 0.0, 1.2, false };
    case TextStyle::TitleLarge:
        return { 22, 600, 0.0, 1.3, false };
    case TextStyle::TitleMedium:
        // No value leaves the font's own spacing alone, whereas 0.0 in other styles sets it
        // explicitly.
        return { 16, 600, std::nullopt, 1.4, false };
    case TextStyle::BodyMedium:
        return { 15, 400, 0.1, 1.5, false };
    case TextStyle::BodySmall:
        return { 13, 400, 0.15, 1.4, true };
    case TextStyle::LabelLarge:
        return { 15, 600, 0.2, 1.2, false };
    }
    // Reached only by a value outside the enum; it yields the struct's defaults.
    return {};
}

QFont MebrixTypography::font(TextStyle style)
{
    const TextStyleSpec s = metrics(style);
    QFont font;
    font.setFamilies(families());
    font.setPixelSize(s.pixelSize);
    font.setWeight(QFont::Weight(s.weight));
    if (s.letterSpacing)
        font.setLetterSpacing(QFont::AbsoluteSpacing, *s.letterSpacing);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

QColor MebrixTypography::color(TextStyle style, const MebrixColors& colors)
{
    return metrics(style).muted ? colors.textMuted : colors.text;
}

qreal MebrixTypography::lineSpacing(TextStyle style)
{
    const TextStyleSpec s = metrics(style);
    // Not rounded: BodyMedium gives 15 * 1.5 = 22.5 pixels.
    return s.pixelSize * s.lineHeight;
}

} // namespace mebrix::theme
