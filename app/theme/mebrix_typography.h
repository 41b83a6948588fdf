#pragma once

#include "theme/mebrix_colors.h"

#include <QFont>
#include <QStringList>
#include <optional>

namespace mebrix::theme {

enum class TextStyle { DisplaySmall, TitleLarge, TitleMedium, BodyMedium, BodySmall, LabelLarge };

struct TextStyleSpec {
    int pixelSize = 15;
    int weight = 400; // CSS weight
    std::optional<qreal> letterSpacing; // absolute, in pixels; none keeps the font's default
    qreal lineHeight = 1.4; // multiple of the font size
    bool muted = false; // drawn in the muted text colour
};

// The app's type scale, on Montserrat with system fallbacks.
class MebrixTypography {
public:
    static QStringList families();
    static TextStyleSpec metrics(TextStyle style);
    static QFont font(TextStyle style);
    static QColor color(TextStyle style, const MebrixColors& colors);
    // Pixel distance between baselines for `style`.
    static qreal lineSpacing(TextStyle style);
};

} // namespace mebrix::theme
