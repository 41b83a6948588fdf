#pragma once

#include <QObject>
#include <optional>

namespace mebrix::theme {

// What the desktop asks of the app's look: dark or light, and whether to avoid motion. Read
// asynchronously from the platform at first use and on `refresh()`; until the answer arrives the
// app assumes light and full motion. The environment variables MEBRIX_REDUCED_MOTION=1|0 and
// MEBRIX_SYSTEM_DARK=1|0 fix either answer (tests, or a user whose desktop does not say).
class SystemAppearance final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemAppearance)
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    Q_PROPERTY(bool reducedMotion READ reducedMotion NOTIFY reducedMotionChanged)
public:
    static SystemAppearance& instance();

    bool dark() const { return m_dark; }
    bool reducedMotion() const { return m_reducedMotion; }

    // Asks the platform again (the root calls this when the desktop announces a theme change).
    void refresh();

    // Set by the platform readers; tests call them to play the desktop.
    void setDark(bool dark);
    void setReducedMotion(bool reduced);
    bool reducedMotionFixed() const { return m_motionFixed; }
    bool darkFixed() const { return m_darkFixed; }
    // The platform theme's own brightness, read from its palette when this object was made (before
    // the app replaced that palette with its own); none without a GUI application then. The answer
    // of last resort for desktops whose settings cannot be read.
    std::optional<bool> platformPaletteDark() const { return m_platformDark; }

Q_SIGNALS:
    void darkChanged(bool dark);
    void reducedMotionChanged(bool reduced);

private:
    SystemAppearance();
    bool m_dark = false;
    bool m_reducedMotion = false;
    bool m_motionFixed = false;
    bool m_darkFixed = false;
    std::optional<bool> m_platformDark;
};

// Makes sure the desktop's look was read before the app's first palette replaces the platform's
// (the palette is the only answer some desktops give).
inline void readSystemAppearanceEarly()
{
    SystemAppearance::instance();
}

// Whether animations should be skipped (their end state shown at once).
inline bool reducedMotion()
{
    return SystemAppearance::instance().reducedMotion();
}

// Implemented once per platform: starts the (non-blocking) reads that end in setDark/setReducedMotion.
void readPlatformAppearance(SystemAppearance& appearance);

} // namespace mebrix::theme
