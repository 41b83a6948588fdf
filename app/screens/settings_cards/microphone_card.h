#pragma once

#include "recording/mic_capture.h"
#include "screens/settings_cards/card_frame.h"
#include "system_audio/echo_check.h"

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

namespace mebrix::controls {
class AppButton;
}

namespace mebrix::screens {

class MicrophoneLevelMeter;

// Which microphone records on this computer: the system default or one of the input devices, with
// a live level of the chosen one while the card is shown, so the user sees that it hears them. The
// level is measured here and the audio is dropped at once; nothing is stored or sent. With an
// echo check, "Check echo" plays a short sound and says in plain words how much of it the
// microphone hears back.
class MicrophoneCard final : public SettingsCardFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MicrophoneCard)
public:
    enum class EchoState { idle, running, done, failed };

    // `recorder`: the card's own recorder for the level (the recording session has its own).
    // `echo`: plays and records for the echo check; none: the card offers no check.
    MicrophoneCard(settings::SettingsService& settings, std::unique_ptr<recording::MicRecorder> recorder,
        QWidget* parent = nullptr);
    MicrophoneCard(settings::SettingsService& settings, std::unique_ptr<recording::MicRecorder> recorder,
        std::unique_ptr<system_audio::EchoCheckAudio> echo, QWidget* parent = nullptr);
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

    // "Check echo" (null without an echo check) and the line with its state or result.
    controls::AppButton* echoButton() const { return m_echoButton; }
    QLabel* echoResult() const { return m_echoResult; }
    EchoState echoState() const { return m_echoState; }
    const std::optional<system_audio::EchoVerdict>& echoVerdict() const { return m_echoVerdict; }
    std::optional<system_audio::EchoCheckFailure::Kind> echoFailure() const { return m_echoFailure; }
    // A recording holds the microphone: no echo check meanwhile.
    void setRecordingRunning(bool running);
    bool isRecordingRunning() const { return m_recordingRunning; }
    // Runs the echo check (as the button does).
    void checkEcho();

Q_SIGNALS:
    // The echo check has its result or its failure.
    void echoCheckFinished();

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
    QCoro::Task<> runEchoCheck();
    void refreshEcho();

    settings::SettingsService& m_settings;
    std::unique_ptr<recording::MicRecorder> m_recorder;
    QMediaDevices* m_mediaDevices;
    QLabel* m_label;
    QComboBox* m_picker;
    QLabel* m_notice;
    QLabel* m_meterLabel;
    MicrophoneLevelMeter* m_meter;
    QLabel* m_meterNote;
    std::unique_ptr<system_audio::EchoCheckAudio> m_echo;
    QLabel* m_echoLabel = nullptr;
    QLabel* m_echoNote = nullptr;
    controls::AppButton* m_echoButton = nullptr;
    QLabel* m_echoResult = nullptr;
    EchoState m_echoState = EchoState::idle;
    std::optional<system_audio::EchoVerdict> m_echoVerdict;
    std::optional<system_audio::EchoCheckFailure::Kind> m_echoFailure;
    bool m_recordingRunning = false;
    QList<recording::AudioInputDevice> m_devices;
    bool m_listFailed = false;
    bool m_rebuilding = false;
    bool m_meterRunning = false;
    quint64 m_meterGeneration = 0;
    int m_blocks = 0;
};

} // namespace mebrix::screens
