/*
 * Translates a theme's colour roles into a QPalette. Each role is first given one colour for all
 * three groups, then a few Disabled entries are replaced with faded ones, so the second step must
 * stay after the first.
 */
#include "theme/theme_palette.h"

namespace mebrix::theme {

QPalette toPalette(const MebrixTheme& theme)
{
    const MebrixColors& c = theme.colors;
    // The dark border is translucent; the bevel roles of the style need opaque colours.
    const QColor border = mix(c.background, QColor(c.border.rgb()), c.border.alphaF());

    QPalette p;
    // The groups are set one by one so that Inactive matches Active and an unfocused window keeps
    // its colours.
    const auto setAll = [&p](QPalette::ColorRole role, const QColor& color) {
        p.setColor(QPalette::Active, role, color);
        p.setColor(QPalette::Inactive, role, color);
        p.setColor(QPalette::Disabled, role, color);
    };
    setAll(QPalette::Window, c.background);
    setAll(QPalette::WindowText, c.text);
    setAll(QPalette::Base, c.background);
    setAll(QPalette::AlternateBase, c.surfaceRaised);
    setAll(QPalette::Text, c.text);
    setAll(QPalette::PlaceholderText, c.textMuted);
    setAll(QPalette::Button, c.surfaceRaised);
    setAll(QPalette::ButtonText, c.text);
    setAll(QPalette::BrightText, c.onError);
    setAll(QPalette::Highlight, c.accent);
    setAll(QPalette::HighlightedText, c.onAccent);
    setAll(QPalette::Link, c.accent);
    setAll(QPalette::LinkVisited, c.accent);
    // Tooltips are inverted, like the floating notices.
    setAll(QPalette::ToolTipBase, c.text);
    setAll(QPalette::ToolTipText, c.background);
    // Light is the bright bevel edge: on dark themes the raised surface with its brightness up by
    // 30%, otherwise the background.
    setAll(QPalette::Light, theme.dark ? c.surfaceRaised.lighter(130) : c.background);
    setAll(QPalette::Midlight, c.surfaceRaised);
    // The blended border from above: at alpha 0.20 it lies a fifth of the way from background to
    // border colour; an opaque border comes out unchanged.
    setAll(QPalette::Mid, border);
    setAll(QPalette::Dark, mix(border, c.textMuted, 0.5));
    setAll(QPalette::Shadow, theme.dark ? QColor(Qt::black) : c.text);

    // Faded by moving towards the background, which keeps the colour opaque. styleSheet() uses the
    // same 0.7 for disabledText, so change both together.
    const QColor disabledText = mix(c.background, c.textMuted, 0.7);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, mix(c.background, c.accent, 0.45));
    p.setColor(QPalette::Disabled, QPalette::Button, mix(c.background, c.surfaceRaised, 0.6));
    return p;
}

} // namespace mebrix::theme
