#pragma once

#include "controls/modal_sheet.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <optional>

class QCheckBox;
class QLabel;
class QScrollArea;

namespace mebrix::controls {
class AppButton;
}

namespace mebrix::screens {

class MicrophonePicker;
class RecordingProjectPicker;
class TranscriptLanguagePicker;
class UploadDropArea;

// The answer of the start dialog: no file means a live recording, a file means this file is
// uploaded instead.
struct RecordingStart {
    std::optional<QString> projectId;
    std::optional<QString> audioFile;
    friend bool operator==(const RecordingStart&, const RecordingStart&) = default;
};

// "New recording": microphone, transcript language, project, system audio and the upload area;
// the whole dialog takes files dropped from the desktop.
class RecordingStartDialog final : public controls::ModalSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingStartDialog)
public:
    static constexpr int width = 520;

    RecordingStartDialog(
        QWidget* anchor, transport::PinnedConnection connection, std::optional<QString> projectId);

    MicrophonePicker* microphonePicker() const { return m_microphone; }
    TranscriptLanguagePicker* languagePicker() const { return m_language; }
    RecordingProjectPicker* projectPicker() const { return m_project; }
    QCheckBox* systemAudioSwitch() const { return m_systemAudio; }
    QLabel* systemAudioHint() const { return m_systemAudioHint; }
    UploadDropArea* dropArea() const { return m_drop; }
    controls::AppButton* cancelButton() const { return m_cancel; }
    controls::AppButton* startButton() const { return m_start; }
    const std::optional<QString>& projectId() const { return m_projectId; }
    const std::optional<RecordingStart>& answer() const { return m_answer; }

    // A file from the picker or a drop (of several, the first): closes with it when it can be
    // uploaded, else names it in the upload area and stays open.
    void takeFiles(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void chooseFile();
    void retranslate();
    // The content scrolls only when the window is too low for all of it.
    void fitContent();

    std::optional<QString> m_projectId;
    std::optional<RecordingStart> m_answer;
    MicrophonePicker* m_microphone;
    TranscriptLanguagePicker* m_language;
    RecordingProjectPicker* m_project;
    QCheckBox* m_systemAudio;
    QLabel* m_systemAudioHint;
    QScrollArea* m_scroll = nullptr;
    UploadDropArea* m_drop;
    controls::AppButton* m_cancel;
    controls::AppButton* m_start;
};

// The answer, or none when the dialog was cancelled or dismissed.
QCoro::Task<std::optional<RecordingStart>> showRecordingStartDialog(
    transport::PinnedConnection connection, QWidget* context, std::optional<QString> projectId);

} // namespace mebrix::screens
