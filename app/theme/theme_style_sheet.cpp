/*
 * Builds the application's Qt style sheet by filling a template with a theme's colours.
 * styleSheet() computes a table of named colours, then copies the template piece by piece,
 * replacing each @name with the text cssColor() gives for it. A new placeholder therefore needs an
 * entry of the same name in the table. In the template, the focus rules of buttons trade padding
 * for border, 7 + 2 instead of 8 + 1 pixels, so a button keeps its size when it gains focus.
 */
#include "theme/theme_style_sheet.h"

#include <QHash>
#include <QRegularExpression>

namespace mebrix::theme {

// Gives the text form of a colour for the sheet. The dark theme's border, 0x8FD6AE at opacity
// 0.20, becomes rgba(143, 214, 174, 51), while the opaque accent of the same value becomes
// #8fd6ae.
QString cssColor(const QColor& color)
{
    // The short form has no alpha, so it is used only for fully opaque colours.
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    // Alpha is written as an integer from 0 to 255, like the other channels, not as a fraction.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

namespace {

// Written with @name placeholders so the sheet reads like the CSS it is.
constexpr auto kTemplate = R"css(
QToolTip {
    color: @background; background-color: @text; border: none; border-radius: 6px; padding: 5px 8px;
}
QDialog, QMessageBox { background-color: @background; }
QLabel[muted="true"] { color: @textMuted; }
QLabel[role="error"] { color: @error; }

QPushButton {
    color: @text; background-color: transparent; border: 1px solid @borderStrong; border-radius: 10px;
    padding: 8px 16px; font-weight: 600; min-height: 20px; outline: none;
}
QPushButton:hover { background-color: @surfaceRaised; }
QPushButton:pressed { background-color: @pressed; }
QPushButton:focus { border: 2px solid @accent; padding: 7px 15px; }
QPushButton:disabled { color: @disabledText; border-color: @border; }
QPushButton[variant="primary"] { color: @onAccent; background-color: @accent; border: 1px solid @accent; }
QPushButton[variant="primary"]:hover { background-color: @accentHover; border-color: @accentHover; }
QPushButton[variant="primary"]:pressed { background-color: @accentPressed; }
QPushButton[variant="primary"]:focus { border: 2px solid @focusRing; padding: 7px 15px; }
QPushButton[variant="primary"]:disabled { color: @onAccentDisabled; background-color: @accentDisabled; border-color: @accentDisabled; }
QPushButton[variant="text"] { color: @accent; background-color: transparent; border: 1px solid transparent; }
QPushButton[variant="text"]:hover { background-color: @accentWash; }
QPushButton[variant="text"]:focus { border: 2px solid @accent; padding: 7px 15px; }
QPushButton[variant="text"]:disabled { color: @disabledText; }
QPushButton[variant="danger"] { color: @onError; background-color: @error; border: 1px solid @error; }
QPushButton[variant="danger"]:hover { background-color: @errorHover; border-color: @errorHover; }
QPushButton[variant="danger"]:focus { border: 2px solid @focusRing; padding: 7px 15px; }
QPushButton[variant="danger"]:disabled { color: @onAccentDisabled; background-color: @errorDisabled; border-color: @errorDisabled; }

QToolButton { color: @text; background-color: transparent; border: 1px solid transparent; border-radius: 8px; padding: 4px; }
QToolButton:hover { background-color: @surfaceRaised; }
QToolButton:pressed, QToolButton:checked { background-color: @pressed; }
QToolButton:focus { border-color: @accent; }

QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox {
    color: @text; background-color: @fieldBackground; border: 1px solid @borderStrong; border-radius: 10px;
    padding: 7px 10px; selection-background-color: @accent; selection-color: @onAccent;
}
QPlainTextEdit, QTextEdit { padding: 4px 6px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, QComboBox:focus {
    border: 1px solid @accent;
}
QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled, QComboBox:disabled { color: @disabledText; }
QLineEdit[invalid="true"] { border: 1px solid @error; }
QComboBox::drop-down { border: none; width: 24px; }
QComboBox QAbstractItemView {
    color: @text; background-color: @background; border: 1px solid @borderStrong; border-radius: 8px;
    selection-background-color: @surfaceRaised; selection-color: @text; padding: 4px; outline: 0;
}

QMenu { color: @text; background-color: @background; border: 1px solid @borderStrong; border-radius: 10px; padding: 6px; }
QMenu::item { padding: 7px 18px; border-radius: 6px; }
QMenu::item:selected { background-color: @surfaceRaised; }
QMenu::item:disabled { color: @disabledText; }
QMenu::separator { height: 1px; background: @border; margin: 5px 8px; }

QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle { background: @scrollHandle; border-radius: 3px; }
QScrollBar::handle:vertical { min-height: 32px; }
QScrollBar::handle:horizontal { min-width: 32px; }
QScrollBar::handle:hover { background: @scrollHandleHover; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

QProgressBar { background-color: @surfaceRaised; border: none; border-radius: 3px; max-height: 6px; text-align: center; color: transparent; }
QProgressBar::chunk { background-color: @accent; border-radius: 3px; }

QSplitter::handle { background-color: @border; }
QSplitter::handle:horizontal { width: 1px; }
QSplitter::handle:vertical { height: 1px; }
QFrame[divider="true"] { background-color: @border; border: none; max-height: 1px; }
)css";

} // namespace

// Returns the complete sheet as a new string. Nothing is cached, so a theme change needs another
// call.
QString styleSheet(const MebrixTheme& theme)
{
    const MebrixColors& c = theme.colors;
    // The dark border is translucent by design; controls need a slightly firmer outline.
    const QColor borderStrong = theme.dark ? withOpacity(c.border, 1.6) : mix(c.border, c.textMuted, 0.25);
    // Keys are the placeholder names without the @. Hover and pressed shades move towards the text
    // colour, which darkens them on the light palette and lightens them on the dark one. Disabled
    // shades move towards the background instead. Washes and scroll handles stay translucent, so
    // whatever lies beneath shows through. The firmer outline has alpha 0.20 * 1.6 = 0.32 on the
    // dark palette.
    const QHash<QString, QColor> values {
        { QStringLiteral("accent"), c.accent },
        { QStringLiteral("onAccent"), c.onAccent },
        { QStringLiteral("background"), c.background },
        { QStringLiteral("surfaceRaised"), c.surfaceRaised },
        { QStringLiteral("text"), c.text },
        { QStringLiteral("textMuted"), c.textMuted },
        { QStringLiteral("border"), c.border },
        { QStringLiteral("borderStrong"), borderStrong },
        { QStringLiteral("error"), c.error },
        { QStringLiteral("onError"), c.onError },
        { QStringLiteral("pressed"), mix(c.surfaceRaised, c.text, 0.08) },
        { QStringLiteral("disabledText"), mix(c.background, c.textMuted, 0.7) },
        { QStringLiteral("accentHover"), mix(c.accent, c.text, theme.dark ? 0.12 : 0.10) },
        { QStringLiteral("accentPressed"), mix(c.accent, c.text, 0.2) },
        { QStringLiteral("accentDisabled"), mix(c.background, c.accent, 0.45) },
        { QStringLiteral("accentWash"), withOpacity(c.accent, 0.10) },
        { QStringLiteral("onAccentDisabled"), mix(c.background, c.onAccent, 0.8) },
        { QStringLiteral("errorHover"), mix(c.error, c.text, 0.12) },
        { QStringLiteral("errorDisabled"), mix(c.background, c.error, 0.45) },
        { QStringLiteral("focusRing"), c.text },
        { QStringLiteral("fieldBackground"),
            theme.dark ? mix(c.background, c.surfaceRaised, 0.6) : c.background },
        { QStringLiteral("scrollHandle"), withOpacity(c.textMuted, 0.35) },
        { QStringLiteral("scrollHandleHover"), withOpacity(c.textMuted, 0.6) },
    };
    // Must stay unchanged during the loop, since the pieces copied below are views into it.
    QString sheet = QString::fromUtf8(kTemplate);
    // Takes the longest run of letters, so @accentHover is not mistaken for @accent followed by
    // "Hover". Names can hold letters only; a digit, hyphen or underscore would end the name
    // early. Being static, the expression is built once and reused by later calls.
    static const QRegularExpression placeholder(QStringLiteral("@([A-Za-z]+)"));
    QString out;
    // Spare room to avoid regrowing the string while colours replace names; it is not a limit.
    out.reserve(sheet.size() + 1024);
    // Index in the template just after the last placeholder handled; everything before it is
    // already in the output.
    qsizetype last = 0;
    // One pass from front to back: inserted colours go to the output and are not searched again.
    for (auto it = placeholder.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Copies the plain text between two placeholders. In "color: @text;" the match runs from 7
        // to 12, so "color: " is copied here and the next piece begins at the semicolon.
        out += QStringView(sheet).mid(last, m.capturedStart() - last);
        const auto found = values.constFind(m.captured(1));
        // Stops debug builds on a name missing from the table. Where asserts are compiled out, the
        // placeholder is replaced with nothing, leaving that declaration without its colour.
        Q_ASSERT_X(found != values.cend(), "styleSheet", "unknown colour placeholder");
        out += found != values.cend() ? cssColor(*found) : QString();
        // Moves past the whole match, including the @, which the captured name leaves out.
        last = m.capturedEnd();
    }
    // The rest after the last placeholder; without it the sheet would lose its closing rules.
    out += QStringView(sheet).mid(last);
    return out;
}

} // namespace mebrix::theme
