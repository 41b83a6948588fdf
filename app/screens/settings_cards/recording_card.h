#pragma once

#include "screens/settings_cards/card_frame.h"
#include "transport/pinned_connection.h"

class QComboBox;
class QLabel;

namespace mebrix::settings {
class SettingsService;
}

namespace mebrix::widgets {
class SummaryModelPicker;
}

namespace mebrix::screens {

// The account's recording choices: the transcript language (with why a fixed one is better) and
// the model that writes summaries (the device's own list). Both are stored at once.
class RecordingCard final : public SettingsCardFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingCard)
public:
    RecordingCard(settings::SettingsService& settings, transport::PinnedConnection connection,
        QWidget* parent = nullptr);

    QComboBox* transcriptLanguage() const { return m_language; }
    QLabel* transcriptLanguageLabel() const { return m_languageLabel; }
    QLabel* transcriptLanguageHint() const { return m_hint; }
    widgets::SummaryModelPicker* modelPicker() const { return m_models; }

private:
    void rebuild();
    void choose(int index);

    settings::SettingsService& m_settings;
    QLabel* m_languageLabel;
    QComboBox* m_language;
    QLabel* m_hint;
    widgets::SummaryModelPicker* m_models;
    bool m_rebuilding = false;
};

} // namespace mebrix::screens
