/*
 * Shows what a running capture with system audio is doing: a status line, one level meter each for
 * microphone and system audio, the mode and a pause note. setCapture() ties the widget to a
 * capture, whose revision signal then drives rebuild(); language and theme changes lead there too.
 * rebuild() reads the whole state from the capture and passes levels on to LevelMeter::set(),
 * which repaints its bar only when something changed. Without a capture the widget is hidden.
 */
#include "screens/recording/system_audio_live_controls.h"

#include "l10n/active_language.h"
#include "l10n/l.h"
#include "system_audio/hybrid_mic_capture.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace mebrix::screens {

using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

// Paints the track and the filled part from the state of its meter and holds no level of its own.
// The meter is also its parent, so the back pointer needs no ownership.
class LevelMeter::Bar final : public QWidget {
public:
    explicit Bar(LevelMeter* meter)
        : QWidget(meter)
        , m_meter(meter)
    {
        setFixedHeight(LevelMeter::barHeight);
        setMinimumWidth(60);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& colors = theme::colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF track(rect());
        // Half the height as radius gives the track fully rounded ends.
        const qreal radius = track.height() / 2;
        // The track shows on the tinted card in both themes; an inactive one only faintly.
        painter.setBrush(theme::withOpacity(colors.text, m_meter->isActive() ? 0.14 : 0.06));
        painter.drawRoundedRect(track, radius, radius);
        // The filled part grows from the left: a track 200 wide with a fill of 0.4 gets 80. At
        // zero it is left out altogether.
        if (m_meter->fill() > 0) {
            painter.setBrush(colors.accent);
            painter.drawRoundedRect(
                QRectF(track.topLeft(), QSizeF(track.width() * m_meter->fill(), track.height())), radius,
                radius);
        }
    }

private:
    LevelMeter* m_meter;
};

LevelMeter::LevelMeter(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
    , m_bar(new Bar(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The same fixed width in both meters makes their bars start at the same x, whatever the
    // labels say.
    m_label->setFixedWidth(labelWidth);
    m_label->setFont(MebrixTypography::font(TextStyle::BodySmall));
    row->addWidget(m_label);
    m_bar->setMaximumWidth(240);
    row->addWidget(m_bar, 1, Qt::AlignVCenter);
    // The bar stops growing at 240, and this stretch takes up the space that is left over.
    row->addStretch(1);
}

void LevelMeter::set(const QString& label, double level, bool active)
{
    // Runs for every chunk of audio: only what changed is touched (style sheets are costly).
    const QString style
        = u"color: %1;"_s.arg((active ? theme::colors().text : theme::colors().textMuted).name());
    if (m_label->text() != label) {
        m_label->setText(label);
        setAccessibleName(label);
    }
    if (m_label->styleSheet() != style)
        m_label->setStyleSheet(style);
    // Levels are scaled by four so that quiet input is visible: 0.1 fills 0.4 of the bar, and 0.25
    // or more fills it. An inactive meter shows zero whatever level it is given.
    const double fill = active ? std::clamp(level * 4, 0.0, 1.0) : 0.0;
    if (active != m_active || fill != m_fill) {
        m_active = active;
        m_fill = fill;
        m_bar->update();
    }
}

SystemAudioLiveControls::SystemAudioLiveControls(QWidget* parent)
    : QWidget(parent)
    , m_status(new QLabel(this))
    , m_microphone(new LevelMeter(this))
    , m_system(new LevelMeter(this))
    , m_mode(new QLabel(this))
    , m_paused(new QLabel(this))
{
    setObjectName(u"systemAudioLiveControls"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (QLabel* label : { m_status, m_mode, m_paused }) {
        label->setFont(MebrixTypography::font(TextStyle::BodySmall));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    m_status->setObjectName(u"systemAudioStatus"_s);
    m_mode->setObjectName(u"hybridMode"_s);
    m_paused->setObjectName(u"hybridPaused"_s);
    column->addWidget(m_status);
    column->addWidget(m_microphone);
    column->addWidget(m_system);
    column->addWidget(m_mode);
    column->addWidget(m_paused);
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &SystemAudioLiveControls::rebuild);
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this,
        &SystemAudioLiveControls::rebuild);
    rebuild();
}

void SystemAudioLiveControls::setCapture(system_audio::HybridMicCapture* capture)
{
    // Setting the same capture again costs nothing as long as its connection holds. Null never
    // takes this exit, so it always disconnects and hides the widget.
    if (capture && capture == m_capture && m_watch)
        return;
    // The old connection goes first; otherwise a replaced capture would still trigger rebuild().
    disconnect(m_watch);
    m_capture = capture;
    if (capture)
        m_watch = connect(capture, &system_audio::HybridMicCapture::revisionChanged, this,
            &SystemAudioLiveControls::rebuild);
    rebuild();
}

void SystemAudioLiveControls::rebuild()
{
    system_audio::HybridMicCapture* capture = m_capture;
    // Visibility follows the capture alone. On the early return below the old texts remain, but
    // they are hidden and set afresh once a capture is there.
    setVisible(capture != nullptr);
    if (!capture)
        return;
    const auto& colors = theme::colors();
    const bool available = capture->systemAvailable();
    const bool paused = capture->isPaused();
    m_status->setText(
        available ? L::pick(
            u"Der Ton dieses Meetings wird auf diesem Gerät mitaufgenommen. Bitte informieren Sie die Teilnehmer."_s,
            u"The audio of this meeting is being recorded on this device. Please inform the participants."_s)
                  : L::pick(
                      u"Der Systemton ließ sich nicht erfassen. Es wird nur das Mikrofon aufgenommen."_s,
                      u"System audio could not be captured. Only the microphone is being recorded."_s));
    // rebuild() runs on each revision of the capture, so the style sheet is compared first and set
    // only when the colour differs.
    const QString statusStyle = u"color: %1;"_s.arg((available ? colors.text : colors.warning).name());
    if (m_status->styleSheet() != statusStyle)
        m_status->setStyleSheet(statusStyle);
    m_microphone->set(L::pick(u"Mikrofon"_s, u"Microphone"_s), capture->microphoneLevel(), !paused);
    // The system meter needs a source as well as a running recording, while the microphone meter
    // depends only on the pause. If system audio is unavailable, its bar stays empty and its label
    // muted.
    m_system->set(L::pick(u"Systemton"_s, u"System audio"_s), capture->systemLevel(), available && !paused);
    // The mode is asked of the capture separately and is not derived from whether system audio is
    // available.
    m_mode->setText(capture->mode() == hybrid::HybridMode::mixed
            ? L::pick(u"Mikrofon und Systemton"_s, u"Microphone and system audio"_s)
            : L::pick(u"Nur Mikrofon"_s, u"Microphone only"_s));
    const QString modeStyle = u"color: %1;"_s.arg(colors.textMuted.name());
    if (m_mode->styleSheet() != modeStyle)
        m_mode->setStyleSheet(modeStyle);
    // A hidden label takes no room in the column, so the note adds height only during a pause.
    m_paused->setVisible(paused);
    m_paused->setText(L::pick(u"Pausiert. Es wird nichts aufgenommen, die Verbindung bleibt bestehen."_s,
        u"Paused. Nothing is being recorded, the connection stays open."_s));
}

} // namespace mebrix::screens
