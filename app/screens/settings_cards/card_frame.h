#pragma once

#include "theme/mebrix_typography.h"

#include <QFrame>

class QLabel;
class QVBoxLayout;

namespace mebrix::screens {

// The rounded, slightly raised panel a settings card sits on, with an optional heading on top.
// The heading is the section's name; a screen that names its sections itself hides it.
class SettingsCardFrame : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsCardFrame)
public:
    // `raised` false: no panel, only the heading and the content (sections made of tiles).
    explicit SettingsCardFrame(bool raised = true, QWidget* parent = nullptr);
    // A raised card without a heading (cards that title themselves).
    explicit SettingsCardFrame(QWidget* parent);

    QVBoxLayout* body() const { return m_body; }
    QLabel* heading() const { return m_heading; }
    void setHeading(const QString& text);
    void setHeadingVisible(bool visible);

    static constexpr int padding = 20;
    static constexpr int radius = 14;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_raised;
    QLabel* m_heading;
    QVBoxLayout* m_body;
};

// A word-wrapped plain-text label in one of the app's text styles (device and user text is never
// read as markup).
QLabel* settingsCardText(theme::TextStyle style, QWidget* parent, bool muted = false);

// An error line in the alert colour (plain text).
QLabel* settingsCardError(QWidget* parent);

} // namespace mebrix::screens
