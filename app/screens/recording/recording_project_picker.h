#pragma once

#include "knowledge/project.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;

namespace mebrix::screens {

// The project of a new recording: a field that opens a searchable list ("No project" first, then
// every project with its colour dot). Projects that cannot be loaded leave "No project" only.
class RecordingProjectPicker final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingProjectPicker)
public:
    using OnChange = std::function<void(std::optional<QString>)>;

    RecordingProjectPicker(transport::PinnedConnection connection, std::optional<QString> selected,
        OnChange onChange, bool enabled, QWidget* parent = nullptr);

    // Looks and acts like a dropdown; opening it shows the searchable list.
    QComboBox* field() const { return m_field; }
    bool isLoaded() const { return m_loaded; }
    const QList<knowledge::Project>& projects() const { return m_projects; }
    const std::optional<QString>& selected() const { return m_selected; }
    // Opens the selection list (what a click or the keyboard does).
    QCoro::Task<> choose();

Q_SIGNALS:
    void loaded();

private:
    QCoro::Task<> load();
    void rebuild();

    transport::PinnedConnection m_connection;
    std::optional<QString> m_selected;
    OnChange m_onChange;
    bool m_enabled;
    bool m_loaded = false;
    QList<knowledge::Project> m_projects;
    QLabel* m_label;
    QComboBox* m_field;
};

} // namespace mebrix::screens
