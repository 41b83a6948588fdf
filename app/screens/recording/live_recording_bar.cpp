/*
 * Lays out the card of a running recording once and from then on only changes the texts, colours,
 * visibility and button actions of its fixed widgets. The constructor connects the notifiers of
 * the session, the language and the theme to rebuild() and then calls it once itself. Each pass
 * reads the session anew, so the bar keeps no recording state of its own that could go stale.
 * Clicks run the other way, through actions set by the latest pass, into the session or the hybrid
 * capture. The pointer to the session turns null when the session is destroyed, and a pass then
 * falls back to the idle phase.
 */
#include "screens/recording/live_recording_bar.h"

#include "controls/app_button.h"
#include "friendly_errors/friendly_error.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "recording/recording_session.h"
#include "recording/robust_mic_capture.h"
#include "screens/recording/live_indicators.h"
#include "screens/recording/mic_health_notice.h"
#include "screens/recording/recording_clock.h"
#include "screens/recording/recording_icons.h"
#include "screens/recording/system_audio_live_controls.h"
#include "system_audio/hybrid_mic_capture.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using recording::RecordingPhase;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

namespace {

// A rounded card tinted in the accent (or, for errors, the alert) colour.
class TintedCard final : public QWidget {
public:
    TintedCard(bool alert, QWidget* parent)
        : QWidget(parent)
        , m_alert(alert)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Colours are fetched while painting, not stored, so after a theme change a repaint is
        // enough to recolour the card.
        const auto& colors = theme::colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor tone = m_alert ? colors.error : colors.accent;
        painter.setPen(QPen(theme::withOpacity(tone, m_alert ? 0.45 : 0.3), 1));
        painter.setBrush(theme::withOpacity(tone, m_alert ? 0.1 : 0.06));
        // The pen is 1 px wide and centred on the path. A card 100 px wide gets a path from 0.5 to
        // 99.5, so the line covers 0 to 100 and is not cut off at the edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    bool m_alert;
};

// Builds a small wrapping label that starts hidden by an explicit hide(). Showing its parent later
// does not bring it back, so each user has to show the label itself.
QLabel* noteLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(MebrixTypography::font(TextStyle::BodySmall));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->hide();
    return label;
}

} // namespace

LiveRecordingBar::LiveRecordingBar(recording::RecordingSession* session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(u"liveRecordingBar"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);

    m_card = new TintedCard(false, this);
    auto* layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_stop = new controls::AppButton(QString(), controls::AppButtonVariant::danger, m_card);
    m_stop->setObjectName(u"stopRecording"_s);
    row->addWidget(m_stop);
    m_pause = new controls::AppButton(QString(), controls::AppButtonVariant::secondary, m_card);
    m_pause->setObjectName(u"pauseRecording"_s);
    row->addWidget(m_pause);
    m_clock = new QLabel(m_card);
    m_clock->setObjectName(u"recordingClock"_s);
    QFont clockFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    clockFont.setPixelSize(30);
    clockFont.setWeight(QFont::DemiBold);
    m_clock->setFont(clockFont);
    row->addSpacing(4);
    row->addWidget(m_clock);
    row->addStretch(1);
    m_dot = new PulseDot(m_card);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_state = new QLabel(m_card);
    m_state->setObjectName(u"recordingState"_s);
    m_state->setFont(MebrixTypography::font(TextStyle::LabelLarge));
    row->addWidget(m_state);
    layout->addLayout(row);

    // Starts without a capture; rebuild() hands over the session's microphone on each pass.
    m_health = new MicHealthNotice(nullptr, m_card);
    layout->addWidget(m_health);
    m_hybrid = new SystemAudioLiveControls(m_card);
    layout->addWidget(m_hybrid);
    m_sampleRate = noteLabel(u"sampleRateWarning"_s, m_card);
    layout->addWidget(m_sampleRate);
    // Holds the note and its stop button together, so hiding this one widget takes the whole line
    // out of the card.
    m_localRow = new QWidget(m_card);
    auto* localRow = new QHBoxLayout(m_localRow);
    localRow->setContentsMargins(0, 0, 0, 0);
    localRow->setSpacing(12);
    m_local = noteLabel(u"localRecordingNote"_s, m_localRow);
    localRow->addWidget(m_local, 1);
    m_stopNothingKept = new controls::AppButton(QString(), controls::AppButtonVariant::secondary, m_localRow);
    m_stopNothingKept->setObjectName(u"stopNothingKept"_s);
    localRow->addWidget(m_stopNothingKept, 0, Qt::AlignVCenter);
    m_localRow->hide();
    layout->addWidget(m_localRow);

    m_stale = new QWidget(m_card);
    m_stale->setObjectName(u"staleOffer"_s);
    auto* staleRow = new QHBoxLayout(m_stale);
    staleRow->setContentsMargins(0, 0, 0, 0);
    staleRow->setSpacing(12);
    m_staleText = noteLabel(u"staleText"_s, m_stale);
    // Takes back the hide() of noteLabel(), so that from here on the visibility of m_stale alone
    // decides whether the text is seen.
    m_staleText->show();
    staleRow->addWidget(m_staleText, 1);
    m_clearStale = new controls::AppButton(QString(), controls::AppButtonVariant::secondary, m_stale);
    m_clearStale->setObjectName(u"clearStaleRecording"_s);
    staleRow->addWidget(m_clearStale, 0, Qt::AlignVCenter);
    m_stale->hide();
    layout->addWidget(m_stale);
    outer->addWidget(m_card);

    m_errorCard = new TintedCard(true, this);
    m_errorCard->setObjectName(u"recordingErrorCard"_s);
    auto* errorLayout = new QHBoxLayout(m_errorCard);
    errorLayout->setContentsMargins(16, 12, 16, 12);
    // Not made by noteLabel(), so it is not hidden itself and appears together with its card.
    m_errorText = new QLabel(m_errorCard);
    m_errorText->setObjectName(u"recordingErrorText"_s);
    m_errorText->setFont(MebrixTypography::font(TextStyle::BodyMedium));
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    errorLayout->addWidget(m_errorText, 1);
    m_errorCard->hide();
    outer->addWidget(m_errorCard);

    // A bar without a session is allowed: it still follows language and theme and shows the idle
    // phase.
    if (session)
        connect(session, &recording::RecordingSession::changed, this, &LiveRecordingBar::rebuild);
    connect(
        &l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, &LiveRecordingBar::rebuild);
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, &LiveRecordingBar::rebuild);
    // The buttons were created with empty labels, so this first pass gives them their texts, icons
    // and actions before any signal arrives.
    rebuild();
}

// Brings every widget in line with the session in one pass from top to bottom. It may run at any
// time and any number of times. Each optional part therefore has to be set in both directions,
// shown and hidden, action set and action emptied, or a leftover of the previous pass would
// remain.
void LiveRecordingBar::rebuild()
{
    const auto& colors = theme::colors();
    recording::RecordingSession* session = m_session;
    const RecordingPhase phase = session ? session->phase() : RecordingPhase::idle;
    const bool stopping = phase == RecordingPhase::stopping;

    m_stop->setLabel(L::pick(u"Aufnahme beenden"_s, u"Stop recording"_s));
    m_stop->setLeadingIcon(recordingIcon(RecordingIcon::stop, colors.onError));
    m_stop->setBusy(stopping);
    // Stopping makes sense only between idle and stopping. In both of those the action is emptied,
    // so a second click cannot call stop() again. The action keeps a guarded pointer because the
    // button may outlive the session.
    if (session && !stopping && phase != RecordingPhase::idle)
        m_stop->setAction([session = QPointer(session)] {
            if (session)
                session->stop();
        });
    else
        m_stop->setAction({});

    // The cast gives null both without a capture and for a capture of another type, and this one
    // pointer then decides about the pause button and the hybrid controls below.
    auto* hybrid = session ? qobject_cast<system_audio::HybridMicCapture*>(session->captureInUse()) : nullptr;
    m_pause->setVisible(hybrid != nullptr);
    if (hybrid) {
        const bool paused = hybrid->isPaused();
        m_pause->setLabel(paused ? L::pick(u"Weiter"_s, u"Resume"_s) : L::pick(u"Pause"_s, u"Pause"_s));
        m_pause->setLeadingIcon(
            recordingIcon(paused ? RecordingIcon::play : RecordingIcon::pause, colors.text));
        // Once the stop has begun, pausing has no action any more, though the button stays
        // visible.
        if (stopping)
            m_pause->setAction({});
        else
            m_pause->setAction([this, capture = QPointer(hybrid)] {
                // The state is read again at the click, not taken from the pass that set the
                // action, so the toggle starts from what the capture reports now.
                if (capture)
                    capture->setPaused(!capture->isPaused());
                // Called directly so that label and icon switch between pause and resume without
                // waiting for a notification of the session.
                rebuild();
            });
    }

    std::chrono::milliseconds elapsed { 0 };
    if (session) {
        // After a break the larger duration wins. With 60 s from the session and a start 95 s ago,
        // the clock shows 95 s. A start time ahead of this computer's clock gives a negative span,
        // and the session's value stays.
        elapsed = session->elapsed();
        // After a broken stream the device's duration stands still while the recording goes on here.
        if (session->streamBroken() && session->startedAt())
            elapsed = std::max(elapsed,
                std::chrono::milliseconds(session->startedAt()->msecsTo(QDateTime::currentDateTime())));
    }
    const QString clock = formatRecordingClock(elapsed);
    m_clock->setText(clock);
    m_clock->setAccessibleName(L::pick(u"Aufnahmedauer %1"_s, u"Recording time %1"_s).arg(clock));

    // After a break, the recording lives on only in the local copy: without one nothing is kept.
    const bool broken = session && session->streamBroken() && phase != RecordingPhase::idle;
    // Without a session this is none, which has no effect below because broken is false then.
    const recording::LocalCopyHealth copy
        = session ? session->localCopyHealth() : recording::LocalCopyHealth::none;
    // Both stopped and none count as nothing kept, but only after a break: a missing local copy
    // during an intact stream raises no alarm here.
    const bool nothingKept = broken && copy != recording::LocalCopyHealth::writing;

    // The warning colour has to be checked first, since the phase can still be recording after the
    // stream broke.
    if (nothingKept)
        m_dot->setColor(colors.warning);
    else
        m_dot->setColor(phase == RecordingPhase::recording ? colors.error : colors.accent);
    // The order of the branches sets the priority. The progress of the backlog comes before the
    // plain finishing text, and both come before the note that nothing is recorded, so a running
    // stop is shown as such even after a break. The drain branch requires total to be above 0,
    // which also keeps the division below from dividing by zero.
    if (phase == RecordingPhase::connecting)
        m_state->setText(L::pick(u"Verbindung wird aufgebaut"_s, u"Connecting"_s));
    else if (const auto drain = session ? session->drainProgress() : std::nullopt;
             stopping && drain && drain->total > 0) {
        // The stop waits until the device took the backlog: say so, with how far it got.
        const qint64 sent = std::clamp<qint64>(drain->total - drain->pending, 0, drain->total);
        // Whole numbers, rounded down. With a total of 200 and 50 pending, 150 are sent and 75 is
        // shown; with 1 pending it is 99, so 100 appears only when nothing is left. The clamp
        // above turns a pending count larger than the total into 0 instead of a negative
        // percentage.
        const QString percent = QString::number(sent * 100 / drain->total);
        m_state->setText(L::pick(
            u"Der Rest der Aufnahme wird gesendet … %1 %"_s, u"Sending the rest of the recording … %1 %"_s)
                             .arg(percent));
    } else if (stopping)
        m_state->setText(L::pick(u"Aufnahme wird abgeschlossen"_s, u"Finishing the recording"_s));
    else if (nothingKept)
        m_state->setText(L::pick(u"Es wird nichts aufgezeichnet"_s, u"Nothing is being recorded"_s));
    else
        m_state->setText(L::pick(u"Aufnahme läuft"_s, u"Recording in progress"_s));

    // Passed on in every pass because the session may have changed its microphone since; the
    // notice returns early if it already watches the same one.
    m_health->setCapture(session ? session->robustMic() : nullptr);
    m_hybrid->setCapture(hybrid);

    const bool rateWarning = session && session->showSampleRateWarning();
    m_sampleRate->setVisible(rateWarning);
    if (rateWarning) {
        // A rate the session does not know is shown as 0 Hz.
        const QString declared = QString::number(session->declaredSampleRate().value_or(0));
        const QString observed = QString::number(session->observedSampleRate().value_or(0));
        m_sampleRate->setText(
            L::pick(u"Das Mikrofon liefert offenbar eine andere Abtastrate als angefordert ("_s + declared
                    + u" Hz gemeldet, "_s + observed
                    + u" Hz gemessen). Die Aufnahme läuft, das Transkript kann aber unbrauchbar werden."_s,
                u"The microphone appears to deliver a different sample rate than requested ("_s + declared
                    + u" Hz reported, "_s + observed
                    + u" Hz measured). The recording continues, but the transcript may be unusable."_s));
        m_sampleRate->setStyleSheet(u"color: %1;"_s.arg(colors.warning.name()));
    }

    m_localRow->setVisible(broken);
    // Needed besides the row, because noteLabel() hid the label itself.
    m_local->setVisible(broken);
    // The text is chosen without looking at broken: as long as the stream holds, the row is hidden
    // and the text is not seen. The three cases differ in what is left for the user, a copy that
    // is still being written, one that ended early, or none at all.
    if (copy == recording::LocalCopyHealth::writing)
        m_local->setText(L::pick(
            u"Die Übertragung zum Gerät ist abgebrochen. Die Aufnahme läuft auf diesem Computer weiter; "
            "das Live-Transkript pausiert."_s,
            u"The stream to the device broke. The recording continues on this computer; the live transcript "
            "is paused."_s));
    else if (copy == recording::LocalCopyHealth::stopped)
        m_local->setText(L::pick(
            u"Die Übertragung zum Gerät ist abgebrochen, und die Kopie auf diesem Computer ließ sich nicht "
            "weiterschreiben (zum Beispiel, weil der Speicher voll ist). Es wird nichts mehr aufgezeichnet; "
            "beenden Sie die Aufnahme."_s,
            u"The stream to the device broke, and the copy on this computer could not be written any further "
            "(for example, because the disk is full). Nothing more is being recorded; please stop the "
            "recording."_s));
    else
        m_local->setText(L::pick(
            u"Die Übertragung zum Gerät ist abgebrochen, und auf diesem Computer ließ sich keine Kopie "
            "anlegen (zum Beispiel, weil der Ordner schreibgeschützt ist). Es wird nichts aufgezeichnet; "
            "beenden Sie die Aufnahme."_s,
            u"The stream to the device broke, and no copy could be created on this computer (for example, "
            "because the folder is read-only). Nothing is being recorded; please stop the recording."_s));
    // Warning while the local copy goes on, error colour once nothing is kept.
    m_local->setStyleSheet(u"color: %1;"_s.arg((nothingKept ? colors.error : colors.warning).name()));
    m_stopNothingKept->setVisible(nothingKept && !stopping);
    m_stopNothingKept->setLabel(L::pick(u"Jetzt beenden"_s, u"Stop now"_s));
    // nothingKept already implies a session and a phase other than idle, so only stopping has to
    // be ruled out here. The button makes the same call as the main stop button.
    if (nothingKept && !stopping)
        m_stopNothingKept->setAction([session = QPointer(session)] {
            if (session)
                session->stop();
        });
    else
        m_stopNothingKept->setAction({});

    const bool stale = session && session->staleOnDevice();
    m_stale->setVisible(stale);
    m_staleText->setText(
        L::pick(u"Ist eine frühere Aufnahme hängen geblieben, können Sie sie hier beenden."_s,
            u"If an earlier recording got stuck, you can stop it here."_s));
    m_clearStale->setLabel(L::pick(u"Vorherige Aufnahme beenden"_s, u"Stop the previous recording"_s));
    m_clearStale->setBusy(session && session->clearingStale());
    // stale is true only with a session, so the pointer can be used without another check. While
    // the clearing runs, the offer stays visible as busy with an empty action, and a second click
    // does not start it again.
    if (stale && !session->clearingStale())
        m_clearStale->setAction([session = QPointer(session)] {
            if (session)
                session->clearStale();
        });
    else
        m_clearStale->setAction({});

    // Read on every pass, so the card disappears as soon as the session no longer holds an error.
    const std::exception_ptr error = session ? session->error() : nullptr;
    m_errorCard->setVisible(bool(error));
    // The message is built again from the exception each time, which lets a shown error follow a
    // change of language.
    if (error)
        m_errorText->setText(
            friendly_errors::friendlyError(L::active(), error, u"aufnahmeleiste"_s).combined());
    m_errorCard->setAccessibleName(m_errorText->text());
    // The card reads the theme only when it paints, so a theme change would not reach its tint
    // without this request.
    m_card->update();
}

} // namespace mebrix::screens
