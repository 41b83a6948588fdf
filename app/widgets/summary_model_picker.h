#pragma once

#include "summary/model_catalog.h"
#include "summary/summary_client.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;

namespace mebrix::settings {
class SettingsService;
}

namespace mebrix::widgets {

// The settings screen's choice of the model that writes summaries: a drop-down of the device's
// models that follows the stored summary model, and a note below it. It loads the device's list
// once, when it is first shown.
class SummaryModelPicker final : public QWidget {
    Q_OBJECT
public:
    SummaryModelPicker(transport::PinnedConnection connection, settings::SettingsService& settings,
        QWidget* parent = nullptr);

    // None while the list is still loading.
    const std::optional<summary::ModelCatalog>& catalog() const { return m_catalog; }
    QComboBox* comboBox() const { return m_combo; }
    QLabel* label() const { return m_label; }
    QLabel* note() const { return m_note; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> load();
    void rebuild();
    void choose(int index);

    summary::SummaryClient m_client;
    settings::SettingsService& m_settings;
    QLabel* m_label = nullptr;
    QComboBox* m_combo = nullptr;
    QLabel* m_note = nullptr;
    std::optional<summary::ModelCatalog> m_catalog;
    bool m_loadStarted = false;
    bool m_rebuilding = false;
};

} // namespace mebrix::widgets
