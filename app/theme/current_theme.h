#pragma once

#include "theme/mebrix_theme.h"

#include <QObject>

namespace mebrix::theme {

// The theme the app shows right now, for widgets that paint themselves. The root sets it; until
// then it is the light palette with the dark flag off.
class CurrentTheme final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CurrentTheme)
public:
    static CurrentTheme& instance();

    const MebrixTheme& theme() const { return m_theme; }
    void setTheme(const MebrixTheme& theme);

Q_SIGNALS:
    void changed();

private:
    CurrentTheme() = default;
    MebrixTheme m_theme;
};

// The tokens of the current theme and their colours.
inline const MebrixTheme& tokens()
{
    return CurrentTheme::instance().theme();
}
inline const MebrixColors& colors()
{
    return CurrentTheme::instance().theme().colors;
}

} // namespace mebrix::theme
