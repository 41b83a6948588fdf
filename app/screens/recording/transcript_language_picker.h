#pragma once

#include <QWidget>

class QComboBox;
class QLabel;

namespace mebrix::screens {

// The transcript-language dropdown, bound to the settings: automatic, German, English (as far as
// the account's choices allow). With the hint a note recommends a fixed language.
class TranscriptLanguagePicker final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptLanguagePicker)
public:
    TranscriptLanguagePicker(bool compact, bool enabled, bool hint, QWidget* parent = nullptr);

    QComboBox* dropdown() const { return m_combo; }
    QLabel* hintLabel() const { return m_hint; }

private:
    void rebuild();

    bool m_compact;
    bool m_enabled;
    bool m_rebuilding = false;
    QLabel* m_label;
    QComboBox* m_combo;
    QLabel* m_hint;
};

} // namespace mebrix::screens
