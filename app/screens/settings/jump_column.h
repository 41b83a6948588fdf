#pragma once

#include "screens/settings/settings_sections.h"

#include <QAbstractButton>
#include <QMap>
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace mebrix::screens {

// One entry of the jump column: the section's icon and label; the current one is highlighted.
class JumpEntry final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JumpEntry)
public:
    JumpEntry(SettingsSection section, QWidget* parent = nullptr);

    SettingsSection section() const { return m_section; }
    bool isCurrent() const { return m_current; }
    void setCurrent(bool current);
    void retranslate();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    SettingsSection m_section;
    bool m_current = false;
    bool m_hovered = false;
};

// The column beside the settings that lists the three groups and their sections; choosing one
// calls `chosen` with it. `admin` is listed only while `setAdminShown(true)`.
class JumpColumn final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JumpColumn)
public:
    explicit JumpColumn(std::function<void(SettingsSection)> chosen, QWidget* parent = nullptr);

    static constexpr int columnWidth = 232;

    void setCurrent(SettingsSection section);
    void setAdminShown(bool shown);
    JumpEntry* entry(SettingsSection section) const { return m_entries.value(section); }
    QList<JumpEntry*> shownEntries() const;

private:
    void retranslate();

    std::function<void(SettingsSection)> m_chosen;
    QMap<SettingsSection, JumpEntry*> m_entries;
    QMap<SettingsGroup, QLabel*> m_groupTitles;
};

} // namespace mebrix::screens
