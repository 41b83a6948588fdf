#pragma once

#include <QColor>

namespace mebrix::theme {

// The twelve colour roles every screen paints with. Screens take colours from here, never literals.
struct MebrixColors {
    QColor accent; // primary and secondary colour, active controls
    QColor onAccent; // text on accent
    QColor background; // window, surfaces, app bar, dialogs
    QColor surfaceRaised; // raised containers, inactive meter tracks
    QColor text;
    QColor textMuted;
    QColor border; // outlines and dividers
    QColor success;
    QColor warning;
    QColor error;
    QColor onError;
    QColor info;

    static MebrixColors light();
    static MebrixColors dark();

    friend bool operator==(const MebrixColors&, const MebrixColors&) = default;
};

// `color` with its alpha scaled to `opacity` (0..1).
QColor withOpacity(QColor color, qreal opacity);

// The straight mix of two colours, `t` = 0 gives `a`, 1 gives `b`.
QColor mix(const QColor& a, const QColor& b, qreal t);

} // namespace mebrix::theme
