#include "screens/settings_cards/microphone_card.h"

#include "l10n/active_language.h"
#include "l10n/l.h"
#include "recording/mic_recorder.h"
#include "screens/settings_cards/microphone_level_meter.h"
#include "settings/settings_service.h"

#include <QComboBox>
#include <QLabel>
#include <QMediaDevices>
#include <QPointer>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using namespace Qt::StringLiterals;

MicrophoneCard::MicrophoneCard(
    settings::SettingsService& settings, std::unique_ptr<recording::MicRecorder> recorder, QWidget* parent)
    : SettingsCardFrame(true, parent)
    , m_settings(settings)
    , m_recorder(std::move(recorder))
    , m_mediaDevices(new QMediaDevices(this))
    , m_label(settingsCardText(theme::TextStyle::LabelLarge, this))
    , m_picker(new QComboBox(this))
    , m_notice(settingsCardText(theme::TextStyle::BodySmall, this))
    , m_meterLabel(settingsCardText(theme::TextStyle::LabelLarge, this))
    , m_meter(new MicrophoneLevelMeter(this))
    , m_meterNote(settingsCardText(theme::TextStyle::BodySmall, this, true))
{
    setObjectName(u"microphoneCard"_s);
    m_picker->setObjectName(u"microphonePicker"_s);
    // A combo box is named for assistive technology only through its buddy.
    m_label->setBuddy(m_picker);
    m_notice->setObjectName(u"microphoneNotice"_s);
    m_meter->setObjectName(u"microphoneLevel"_s);
    auto* picker = new QVBoxLayout;
    picker->setSpacing(4);
    picker->addWidget(m_label);
    picker->addWidget(m_picker);
    picker->addWidget(m_notice);
    body()->addLayout(picker);
    auto* level = new QVBoxLayout;
    level->setSpacing(6);
    level->addWidget(m_meterLabel);
    level->addWidget(m_meter);
    level->addWidget(m_meterNote);
    body()->addSpacing(4);
    body()->addLayout(level);

    connect(m_picker, &QComboBox::activated, this, &MicrophoneCard::choose);
    connect(&m_settings, &settings::SettingsService::microphoneIdChanged, this, [this] {
        rebuild();
        restartMeter();
    });
    connect(m_mediaDevices, &QMediaDevices::audioInputsChanged, this, [this] {
        reloadDevices();
        restartMeter();
    });
    connect(
        &l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, &MicrophoneCard::rebuild);
    reloadDevices();
}

MicrophoneCard::~MicrophoneCard()
{
    // The recorder closes its source on its own thread when it goes.
    stopMeter();
}

void MicrophoneCard::reloadDevices()
{
    try {
        m_devices = m_recorder ? m_recorder->inputDevices() : QList<recording::AudioInputDevice>();
        m_listFailed = false;
    } catch (const std::exception&) {
        // The platform cannot list its devices: shown like none found.
        m_devices.clear();
        m_listFailed = true;
    }
    rebuild();
}

void MicrophoneCard::rebuild()
{
    setHeading(L::pick(u"Mikrofon"_s, u"Microphone"_s));
    m_label->setText(L::pick(u"Mikrofon"_s, u"Microphone"_s));
    m_meterLabel->setText(L::pick(u"Eingangspegel"_s, u"Input level"_s));
    m_meter->setAccessibleName(m_meterLabel->text());
    m_meterNote->setText(L::pick(
        u"Sprechen Sie kurz: Der Balken zeigt, dass das Mikrofon Sie hört. Der Ton wird nur hier gemessen, nicht gespeichert und nicht gesendet."_s,
        u"Say a few words: the bar shows that the microphone hears you. The sound is only measured here, never stored or sent."_s));

    const std::optional<QString> stored = m_settings.microphoneId();
    m_rebuilding = true;
    m_picker->clear();
    m_picker->addItem(L::pick(u"Systemstandard"_s, u"System default"_s));
    int selected = 0;
    for (const recording::AudioInputDevice& device : std::as_const(m_devices)) {
        m_picker->addItem(device.label.isEmpty() ? device.id : device.label, device.id);
        if (stored && device.id == *stored)
            selected = m_picker->count() - 1;
    }
    m_picker->setCurrentIndex(selected);
    m_picker->setEnabled(!m_devices.isEmpty());
    m_rebuilding = false;

    const bool none = m_devices.isEmpty();
    const bool unplugged = !none && stored && selected == 0;
    m_notice->setProperty("role", none ? QString() : u"error"_s);
    m_notice->setProperty("muted", none);
    if (none)
        m_notice->setText(L::pick(u"Kein Mikrofon gefunden"_s, u"No microphone found"_s));
    else if (unplugged)
        m_notice->setText(L::pick(
            u"Das zuletzt gewählte Mikrofon ist nicht mehr angeschlossen. Es wird der Systemstandard verwendet."_s,
            u"The microphone you selected is no longer connected. The system default will be used instead."_s));
    m_notice->style()->unpolish(m_notice);
    m_notice->style()->polish(m_notice);
    m_notice->setVisible(none || unplugged);
    m_meter->setEnabled(!none);
}

void MicrophoneCard::choose(int index)
{
    if (m_rebuilding || index < 0)
        return;
    const QVariant id = m_picker->itemData(index);
    m_settings.setMicrophoneId(id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt);
}

std::optional<QString> MicrophoneCard::meteredDevice() const
{
    const QVariant id = m_picker->currentData();
    return id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
}

void MicrophoneCard::showEvent(QShowEvent* event)
{
    SettingsCardFrame::showEvent(event);
    reloadDevices();
    restartMeter();
}

void MicrophoneCard::hideEvent(QHideEvent* event)
{
    SettingsCardFrame::hideEvent(event);
    stopMeter();
}

void MicrophoneCard::restartMeter()
{
    stopMeter();
    if (isVisible() && m_recorder && !m_devices.isEmpty())
        startMeter();
}

QCoro::Task<> MicrophoneCard::startMeter()
{
    const QPointer<MicrophoneCard> self(this);
    const quint64 generation = ++m_meterGeneration;
    m_blocks = 0;
    recording::ChunkStream* stream = nullptr;
    try {
        auto task = m_recorder->start(recording::RecorderConfig {}, meteredDevice());
        stream = co_await std::move(task);
    } catch (const std::exception&) {
        // Busy or gone: the bar stays empty; the next showing tries again.
        stream = nullptr;
    }
    if (!self || generation != m_meterGeneration || !stream)
        co_return;
    m_meterRunning = true;
    connect(stream, &recording::ChunkStream::chunk, this, [this](const QByteArray& pcm) {
        ++m_blocks;
        m_meter->addBlock(pcm);
    });
    connect(stream, &recording::ChunkStream::error, this, [this, generation] {
        if (generation == m_meterGeneration)
            stopMeter();
    });
}

void MicrophoneCard::stopMeter()
{
    ++m_meterGeneration;
    if (m_recorder)
        m_recorder->stop();
    m_meterRunning = false;
    m_meter->clear();
}

} // namespace mebrix::screens
