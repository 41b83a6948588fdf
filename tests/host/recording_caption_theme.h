#pragma once

#include "host/caption_theme.h"

#include <QList>

// Stands in for the platform caption where the offscreen platform has none: it records what the
// window asked for and reports a fixed system preference (like the registry value on Windows).
class RecordingCaptionTheme final : public mebrix::host::CaptionTheme {
public:
    RecordingCaptionTheme(std::optional<bool> systemDark, QList<bool>* applied)
        : m_systemDark(systemDark)
        , m_applied(applied)
    {
    }

    std::optional<bool> systemPrefersDark() const override { return m_systemDark; }
    bool apply(QWindow&, bool dark) override
    {
        m_applied->append(dark);
        return true;
    }

private:
    std::optional<bool> m_systemDark;
    QList<bool>* m_applied;
};
