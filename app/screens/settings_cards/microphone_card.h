#pragma once

#include "recording/mic_capture.h"
#include "screens/settings_cards/card_frame.h"

#include <QCoro/QCoroTask>
#include <memory>

class QComboBox;
class QLabel;
class QMediaDevices;

namespace mebrix::recording {
class MicRecorder;
}

namespace mebrix::settings {
class SettingsService;
}

namespace mebrix::screens {

class MicrophoneLevelMeter;

// Which microphone records on this computer: the system default or one of the input devices, with
// a live level of the chosen one while the card is shown, so the user sees that it hears them. The
// level is measured here and the audio is dropped at once; nothing is stored or sent.
class MicrophoneCard final : public SettingsCardFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MicrophoneCard)
public:
    // `recorder`: the card's own recorder for the level (the recording session has its own).
    MicrophoneCard(settings::SettingsService& settings, std::unique_ptr<recording::MicRecorder> recorder,
        QWidget* parent = nullptr);
    ~MicrophoneCard() override;

    QComboBox* picker() const { return m_picker; }
    QLabel* pickerLabel() const { return m_label; }
    // "No microphone found" or "no longer connected"; hidden otherwise.
    QLabel* notice() const { return m_notice; }
    MicrophoneLevelMeter* meter() const { return m_meter; }
    QLabel* meterNote() const { return m_meterNote; }
    const QList<recording::AudioInputDevice>& devices() const { return m_devices; }
    // Whether audio of the microphone is being measured now.
    bool isMeterRunning() const { return m_meterRunning; }
    // Blocks of audio measured since the meter last started.
    int meteredBlocks() const { return m_blocks; }

    // Reads the input devices again (also done when the system reports a change).
    void reloadDevices();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    void choose(int index);
    void restartMeter();
    QCoro::Task<> startMeter();
    void stopMeter();
    std::optional<QString> meteredDevice() const;

    settings::SettingsService& m_settings;
    std::unique_ptr<recording::MicRecorder> m_recorder;
    QMediaDevices* m_mediaDevices;
    QLabel* m_label;
    QComboBox* m_picker;
    QLabel* m_notice;
    QLabel* m_meterLabel;
    MicrophoneLevelMeter* m_meter;
    QLabel* m_meterNote;
    QList<recording::AudioInputDevice> m_devices;
    bool m_listFailed = false;
    bool m_rebuilding = false;
    bool m_meterRunning = false;
    quint64 m_meterGeneration = 0;
    int m_blocks = 0;
};

} // namespace mebrix::screens
