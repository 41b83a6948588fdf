/*
 * Lets the user pick a microphone, meters it while the card is visible and, if given an echo
 * checker, runs an echo check. Changes of devices, settings and language all lead to rebuild,
 * which refills the picker and then refreshes the echo part. A pick is written to the settings,
 * whose change signal rebuilds the card and restarts the meter. startMeter and runEchoCheck are
 * coroutines, and the card can be hidden or deleted while they wait; afterwards both test a
 * QPointer, and the meter also a generation number, before they touch members.
 */
#include "screens/settings_cards/microphone_card.h"

#include "controls/app_button.h"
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
#include <cmath>

namespace mebrix::screens {

using l10n::L;
using namespace Qt::StringLiterals;

MicrophoneCard::MicrophoneCard(
    settings::SettingsService& settings, std::unique_ptr<recording::MicRecorder> recorder, QWidget* parent)
    : MicrophoneCard(settings, std::move(recorder), nullptr, parent)
{
}

MicrophoneCard::MicrophoneCard(settings::SettingsService& settings,
    std::unique_ptr<recording::MicRecorder> recorder, std::unique_ptr<system_audio::EchoCheckAudio> echo,
    QWidget* parent)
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
    , m_echo(std::move(echo))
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
    // Without an echo checker the echo widgets stay null, which is why refreshEcho returns before
    // it uses them.
    if (m_echo) {
        m_echoLabel = settingsCardText(theme::TextStyle::LabelLarge, this);
        m_echoNote = settingsCardText(theme::TextStyle::BodySmall, this, true);
        m_echoButton = new controls::AppButton(QString(), controls::AppButtonVariant::secondary, this);
        m_echoButton->setObjectName(u"echoCheckButton"_s);
        m_echoResult = settingsCardText(theme::TextStyle::BodyMedium, this);
        m_echoResult->setObjectName(u"echoCheckResult"_s);
        auto* echoBlock = new QVBoxLayout;
        echoBlock->setSpacing(6);
        echoBlock->addWidget(m_echoLabel);
        echoBlock->addWidget(m_echoNote);
        echoBlock->addSpacing(2);
        // The button keeps its own width; the result below it takes the card's width and wraps.
        echoBlock->addWidget(m_echoButton, 0, Qt::AlignLeft);
        echoBlock->addWidget(m_echoResult);
        body()->addSpacing(4);
        body()->addLayout(echoBlock);
    }

    // The activated signal comes from the user's own pick only; index changes made by rebuild do
    // not send it.
    connect(m_picker, &QComboBox::activated, this, &MicrophoneCard::choose);
    // rebuild comes first because the meter takes its device from the picker's current entry.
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

// Both steps run in the body because the recorder and the meter widget still exist here; members
// and child widgets are destroyed after it.
MicrophoneCard::~MicrophoneCard()
{
    // A check still running ends on its own once its player is gone.
    m_echo.reset();
    // The recorder closes its source on its own thread when it goes.
    stopMeter();
}

// Refreshes the list and the texts but not the meter; callers that want the meter on the new list
// call restartMeter afterwards.
void MicrophoneCard::reloadDevices()
{
    try {
        // A card without a recorder gets an empty list, which shows the same notice as a computer
        // without a microphone.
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
    // While this is set, choose ignores calls, so refilling the picker cannot overwrite the stored
    // microphone.
    m_rebuilding = true;
    m_picker->clear();
    // This entry carries no item data; choose and meteredDevice read the invalid variant as the
    // system default.
    m_picker->addItem(L::pick(u"Systemstandard"_s, u"System default"_s));
    // Index 0 stands until a device matches the stored id, so it means either the default or a
    // stored device that is absent.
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
    // With b stored and only a and c connected, no entry matches, selected stays 0 and the notice
    // appears. With nothing stored, 0 is simply the user's choice. An empty list has its own
    // message, so it is left out here.
    const bool unplugged = !none && stored && selected == 0;
    m_notice->setProperty("role", none ? QString() : u"error"_s);
    m_notice->setProperty("muted", none);
    if (none)
        m_notice->setText(L::pick(u"Kein Mikrofon gefunden"_s, u"No microphone found"_s));
    else if (unplugged)
        m_notice->setText(L::pick(
            u"Das zuletzt gewählte Mikrofon ist nicht mehr angeschlossen. Es wird der Systemstandard verwendet."_s,
            u"The microphone you selected is no longer connected. The system default will be used instead."_s));
    // A style sheet that selects on dynamic properties is applied anew only when the widget is
    // polished again.
    m_notice->style()->unpolish(m_notice);
    m_notice->style()->polish(m_notice);
    m_notice->setVisible(none || unplugged);
    m_meter->setEnabled(!none);
    refreshEcho();
}

void MicrophoneCard::choose(int index)
{
    if (m_rebuilding || index < 0)
        return;
    // Read before the setting is written, because the change signal can rebuild the picker and
    // with it the entries behind this index.
    const QVariant id = m_picker->itemData(index);
    m_settings.setMicrophoneId(id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt);
    // A result heard through the microphone chosen before no longer applies.
    if (m_echoState == EchoState::done || m_echoState == EchoState::failed) {
        m_echoState = EchoState::idle;
        m_echoVerdict.reset();
        m_echoFailure.reset();
        refreshEcho();
    }
}

std::optional<QString> MicrophoneCard::meteredDevice() const
{
    // Taken from the picker and not from the settings: when the stored microphone is unplugged,
    // the picker stands on the system default and that is what gets measured.
    const QVariant id = m_picker->currentData();
    return id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
}

void MicrophoneCard::showEvent(QShowEvent* event)
{
    SettingsCardFrame::showEvent(event);
    // The devices may have changed while the card was hidden, and restartMeter starts nothing on
    // an empty list, so the list is read first.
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
    // Stopping comes first in each case, so a hidden card or an empty device list leaves the meter
    // off and the bar empty.
    stopMeter();
    if (isVisible() && m_recorder && !m_devices.isEmpty())
        startMeter();
}

// QCoro starts the coroutine at once and lets it run on when the returned task is dropped, so
// restartMeter does not need to keep it.
QCoro::Task<> MicrophoneCard::startMeter()
{
    const QPointer<MicrophoneCard> self(this);
    // Marks this start. If it gets number 5 and stopMeter raises the counter to 6 during the wait,
    // 5 no longer matches and the late stream is left alone.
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
    // The pointer is tested first, because the generation is a member and cannot be read once the
    // card is gone.
    if (!self || generation != m_meterGeneration || !stream)
        co_return;
    m_meterRunning = true;
    connect(stream, &recording::ChunkStream::chunk, this, [this](const QByteArray& pcm) {
        ++m_blocks;
        m_meter->addBlock(pcm);
    });
    // A late error of an earlier stream carries an old generation and must not stop the meter that
    // replaced it.
    connect(stream, &recording::ChunkStream::error, this, [this, generation] {
        if (generation == m_meterGeneration)
            stopMeter();
    });
}

void MicrophoneCard::stopMeter()
{
    // Makes a start that is still waiting give up when it resumes. The callers do not check
    // whether a meter is running, so the steps here have to hold for an idle card too.
    ++m_meterGeneration;
    if (m_recorder)
        m_recorder->stop();
    m_meterRunning = false;
    m_meter->clear();
}

void MicrophoneCard::setRecordingRunning(bool running)
{
    // An unchanged value returns early; a real switch only needs the echo part refreshed, as the
    // picker does not depend on it.
    if (running == m_recordingRunning)
        return;
    m_recordingRunning = running;
    refreshEcho();
}

void MicrophoneCard::checkEcho()
{
    runEchoCheck();
}

QCoro::Task<> MicrophoneCard::runEchoCheck()
{
    // The button already loses its action in these cases, but checkEcho is public and can be
    // called directly.
    if (!m_echo || m_echoState == EchoState::running || m_recordingRunning)
        co_return;
    const QPointer<MicrophoneCard> self(this);
    // Set before the wait, so a second call in the meantime ends at the check above.
    m_echoState = EchoState::running;
    m_echoVerdict.reset();
    m_echoFailure.reset();
    refreshEcho();
    // The outcome is held in locals across the wait, because the members may be gone by the time
    // it arrives.
    std::optional<system_audio::EchoVerdict> verdict;
    std::optional<system_audio::EchoCheckFailure::Kind> failure;
    try {
        auto task = m_echo->playAndRecord(system_audio::echoCheckSound(), meteredDevice());
        const system_audio::EchoCheckTracks tracks = co_await std::move(task);
        verdict = system_audio::judgeEcho(tracks);
    } catch (const system_audio::EchoCheckFailure& error) {
        failure = error.kind();
    } catch (const std::exception&) {
        // Other standard exceptions carry no kind and are counted as noOutput, so the card shows
        // the text that nothing was played.
        failure = system_audio::EchoCheckFailure::Kind::noOutput;
    }
    if (!self)
        co_return;
    // After the try block exactly one of the two is set: a verdict when everything succeeded,
    // otherwise a failure.
    m_echoState = verdict ? EchoState::done : EchoState::failed;
    m_echoVerdict = verdict;
    m_echoFailure = failure;
    refreshEcho();
    // Sent last, so that receivers find state, verdict and texts already updated.
    Q_EMIT echoCheckFinished();
}

namespace {

// "−12 dB, 40 ms" with a real minus sign.
QString echoFigures(const system_audio::EchoVerdict& verdict)
{
    // A level of -12.4 rounds to -12 and is put together from the sign and 12, since
    // QString::number would write a hyphen. A level of -0.3 rounds to 0 and gets no sign; a
    // missing figure counts as 0.
    const long db = std::lround(verdict.levelDb.value_or(0.0));
    const QString level = (db < 0 ? u"\u2212"_s : QString()) + QString::number(std::abs(db));
    return u"%1 dB, %2 ms"_s.arg(level).arg(std::lround(verdict.delayMs.value_or(0.0)));
}

} // namespace

// Derives the whole echo part from the state, the recording flag and the device list, so callers
// change those first and then call this.
void MicrophoneCard::refreshEcho()
{
    if (!m_echo)
        return;
    m_echoLabel->setText(L::pick(u"Echo"_s, u"Echo"_s));
    m_echoNote->setText(L::pick(
        u"Spielt ein kurzes Rauschen über die Lautsprecher ab und misst, wie viel davon das Mikrofon hört. Der Ton bleibt auf diesem Computer."_s,
        u"Plays a short hiss through your speakers and measures how much of it the microphone hears. The sound stays on this computer."_s));
    m_echoButton->setLabel(L::pick(u"Echo prüfen"_s, u"Check echo"_s));
    const bool running = m_echoState == EchoState::running;
    m_echoButton->setBusy(running);
    const bool usable = !running && !m_recordingRunning && !m_devices.isEmpty();
    m_echoButton->setAction(
        usable ? controls::AppButton::Action([this] { checkEcho(); }) : controls::AppButton::Action());

    // The order of the branches decides what wins: a finished result or failure stays visible
    // while a recording runs, and the busy line appears only when there is none to show.
    QString text;
    bool error = false;
    using Level = system_audio::EchoVerdict::Level;
    using Kind = system_audio::EchoCheckFailure::Kind;
    if (running) {
        text = L::pick(u"Echo wird geprüft …"_s, u"Checking for echo …"_s);
    } else if (m_echoState == EchoState::done && m_echoVerdict) {
        switch (m_echoVerdict->level) {
        case Level::none:
            text = L::pick(u"Kein hörbares Echo"_s, u"No audible echo"_s);
            break;
        case Level::faint:
            text = L::pick(u"Leises Echo (%1): Für das Transkript kein Problem."_s,
                u"Faint echo (%1): no problem for the transcript."_s)
                       .arg(echoFigures(*m_echoVerdict));
            break;
        case Level::clear:
            text = L::pick(u"Deutliches Echo (%1): Ein Headset verbessert das Transkript."_s,
                u"Clear echo (%1): a headset improves the transcript."_s)
                       .arg(echoFigures(*m_echoVerdict));
            break;
        }
    } else if (m_echoState == EchoState::failed && m_echoFailure) {
        error = true;
        // Kinds other than noMicrophone share the second text.
        text = *m_echoFailure == Kind::noMicrophone
            ? L::pick(u"Kein Mikrofon gefunden. Schließen Sie eines an und prüfen Sie erneut."_s,
                u"No microphone found. Connect one and check again."_s)
            : L::pick(u"Es wurde kein Ton abgespielt: Kein Lautsprecher und kein Kopfhörer erreichbar."_s,
                u"Nothing was played: no speakers or headphones are available."_s);
    } else if (m_recordingRunning) {
        text = L::pick(u"Während einer Aufnahme ist das Mikrofon belegt. Prüfen Sie danach."_s,
            u"The microphone is busy while a recording runs. Check afterwards."_s);
    }
    m_echoResult->setProperty("role", error ? u"error"_s : QString());
    m_echoResult->style()->unpolish(m_echoResult);
    m_echoResult->style()->polish(m_echoResult);
    m_echoResult->setText(text);
    // An idle card without a recording has nothing to say, so the line is hidden.
    m_echoResult->setVisible(!text.isEmpty());
    // A screen reader hears the result with the button.
    m_echoButton->setAccessibleDescription(text);
}

} // namespace mebrix::screens
