#pragma once

#include "controls/modal_sheet.h"
#include "export/export_choice.h"

#include <QCoro/QCoroTask>
#include <optional>

class QCheckBox;
class QLabel;

namespace mebrix::controls {
class AppButton;
class SegmentedToggle;
} // namespace mebrix::controls

namespace mebrix::exports {

// Asks what to export and as what: the summary part, the transcript part (both ticked at start)
// and the format (PDF at start, or Markdown). Saving is possible only while a part is ticked.
class ExportDialog final : public controls::ModalSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExportDialog)
public:
    static constexpr int kWidth = 520;

    explicit ExportDialog(QWidget* anchor);

    ExportChoice choice() const;

    QCheckBox* summaryBox() const { return m_summary; }
    QCheckBox* transcriptBox() const { return m_transcript; }
    controls::SegmentedToggle* formatToggle() const { return m_format; }
    QLabel* bodyLabel() const { return m_body; }
    controls::AppButton* saveButton() const { return m_save; }
    controls::AppButton* cancelButton() const { return m_cancel; }

private:
    void refresh();

    QLabel* m_body;
    controls::SegmentedToggle* m_format;
    QCheckBox* m_summary;
    QCheckBox* m_transcript;
    controls::AppButton* m_cancel;
    controls::AppButton* m_save;
};

// The choice, or none when the user cancelled or dismissed the dialog.
QCoro::Task<std::optional<ExportChoice>> showExportDialog(QWidget* parent);

} // namespace mebrix::exports
