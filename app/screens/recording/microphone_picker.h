#pragma once

#include "recording/mic_capture.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;

namespace mebrix::screens {

// The microphone dropdown, bound to the settings' microphone id: "System default" first, then every
// input device. A stored device that is not connected shows the default with a warning.
class MicrophonePicker final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MicrophonePicker)
public:
    // Lists the input devices; the default makes a capture of its own for this, released with
    // the picker.
    using DeviceLister = std::function<QCoro::Task<QList<recording::AudioInputDevice>>()>;

    MicrophonePicker(bool compact, bool enabled, QWidget* parent = nullptr, DeviceLister lister = {});
    ~MicrophonePicker() override;

    QComboBox* dropdown() const { return m_combo; }
    QLabel* warning() const { return m_warning; }
    QLabel* emptyNote() const { return m_empty; }
    bool isLoaded() const { return m_loaded; }
    const QList<recording::AudioInputDevice>& devices() const { return m_devices; }

Q_SIGNALS:
    void loaded();

private:
    QCoro::Task<> load();
    void rebuild();
    void restyle();

    DeviceLister m_lister;
    std::unique_ptr<recording::MicCapture> m_capture;
    bool m_enabled;
    bool m_loaded = false;
    bool m_rebuilding = false;
    QList<recording::AudioInputDevice> m_devices;
    QLabel* m_label;
    QComboBox* m_combo;
    QLabel* m_warning;
    QLabel* m_empty;
};

} // namespace mebrix::screens
