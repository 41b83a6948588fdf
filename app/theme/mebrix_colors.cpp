/*
 * Holds the light and dark palettes as literals, plus the two operations from which other theme
 * code derives further shades: scaling a colour's alpha and blending two colours.
 */
#include "theme/mebrix_colors.h"

#include <algorithm>

namespace mebrix::theme {

namespace {
// Takes 0xRRGGBB; fromRgb ignores the alpha byte, so the result is opaque.
QColor hex(QRgb rgb)
{
    return QColor::fromRgb(rgb);
}
} // namespace

MebrixColors MebrixColors::light()
{
    return {
        .accent = hex(0x1E7A6B),
        .onAccent = hex(0xFFFFFF),
        .background = hex(0xFAFCFB),
        .surfaceRaised = hex(0xEFF4F1),
        .text = hex(0x0B1613),
        .textMuted = hex(0x566B62),
        .border = hex(0xDAE5DF),
        .success = hex(0x1E7A5B),
        .warning = hex(0x8A5A0A),
        .error = hex(0xA3261E),
        .onError = hex(0xFFFFFF),
        .info = hex(0x2E6DA4),
    };
}

MebrixColors MebrixColors::dark()
{
    return {
        .accent = hex(0x8FD6AE),
        .onAccent = hex(0x0A100E),
        .background = hex(0x0A100E),
        .surfaceRaised = hex(0x142320),
        .text = hex(0xFFFFFF),
        .textMuted = hex(0x9CBCAD),
        .border = withOpacity(hex(0x8FD6AE), 0.20),
        .success = hex(0x8FD6AE),
        .warning = hex(0xDCA94A),
        .error = hex(0xE97A72),
        .onError = hex(0x260C0A),
        .info = hex(0x7FB2E5),
    };
}

QColor withOpacity(QColor color, qreal opacity)
{
    // Multiplies the existing alpha instead of replacing it. A factor above 1 firms up a
    // translucent colour: 0.20 * 1.6 gives 0.32. The clamp keeps an opaque colour at 1.0.
    color.setAlphaF(float(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

QColor mix(const QColor& a, const QColor& b, qreal t)
{
    // t is not clamped here, so callers keep it within 0..1.
    const auto lerp = [t](float x, float y) { return float(x + (y - x) * t); };
    QColor out;
    out.setRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
        lerp(a.alphaF(), b.alphaF()));
    return out;
}

} // namespace mebrix::theme
