/*
 * Shows a line with icon, headline and explanation while the watched microphone capture reports a
 * health other than ok, and hides itself otherwise. The capture can be exchanged at any time
 * through setCapture(), which moves the signal connection along. That signal, the language and the
 * theme all lead to rebuild(), which reads the health anew.
 */
#include "screens/recording/mic_health_notice.h"

#include "controls/app_button.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "recording/robust_mic_capture.h"
#include "screens/recording/recording_icons.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using recording::MicHealth;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

MicHealthNotice::MicHealthNotice(recording::RobustMicCapture* capture, QWidget* parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_headline(new QLabel(this))
    , m_text(new QLabel(this))
    , m_close(new controls::AppButton(QString(), controls::AppButtonVariant::text, this))
{
    setObjectName(u"micHealthNotice"_s);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    m_headline->setFont(MebrixTypography::font(TextStyle::LabelLarge));
    column->addWidget(m_headline);
    m_text->setFont(MebrixTypography::font(TextStyle::BodySmall));
    m_text->setWordWrap(true);
    column->addWidget(m_text);
    layout->addLayout(column, 1);
    m_close->setObjectName(u"micHealthClose"_s);
    m_close->setIconOnly(true);
    // The click does not hide the notice itself. It stays until the capture reports ok through
    // healthChanged.
    m_close->setAction([this] {
        if (m_capture)
            m_capture->acknowledge();
    });
    layout->addWidget(m_close, 0, Qt::AlignTop);
    connect(
        &l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, &MicHealthNotice::rebuild);
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, &MicHealthNotice::rebuild);
    setCapture(capture);
}

void MicHealthNotice::setCapture(recording::RobustMicCapture* capture)
{
    // The same capture is skipped only while its connection is alive. With no capture there is no
    // connection, so that case runs through and merely rebuilds.
    if (capture == m_capture && m_watch)
        return;
    // Without this the previous capture would go on triggering rebuilds. On the first call there
    // is no connection yet, and nothing happens.
    disconnect(m_watch);
    m_capture = capture;
    if (capture)
        m_watch
            = connect(capture, &recording::RobustMicCapture::healthChanged, this, &MicHealthNotice::rebuild);
    rebuild();
}

void MicHealthNotice::rebuild()
{
    const auto& colors = theme::colors();
    const MicHealth health = m_capture ? m_capture->health() : MicHealth::ok;
    setVisible(health != MicHealth::ok);
    // Leaves the old texts in place, which is harmless while hidden: both cases below set headline
    // and text again before they are seen.
    if (health == MicHealth::ok)
        return;
    const bool lost = health == MicHealth::lost;
    const QColor tone = lost ? colors.error : colors.warning;
    // The colour is drawn into the pixmap, so a theme change needs a new one.
    m_icon->setPixmap(
        recordingIcon(lost ? RecordingIcon::microphoneOff : RecordingIcon::swap, tone, 20).pixmap(20, 20));
    m_headline->setStyleSheet(u"color: %1;"_s.arg(tone.name()));
    if (lost) {
        m_headline->setText(L::pick(u"Kein Mikrofon erreichbar"_s, u"No microphone available"_s));
        m_text->setText(L::pick(
            u"Es wird gerade nichts aufgenommen. Sobald wieder ein Mikrofon da ist, läuft die Aufnahme weiter."_s,
            u"Nothing is being recorded right now. As soon as a microphone is available again, the recording continues."_s));
    } else {
        m_headline->setText(L::pick(u"Mikrofon gewechselt"_s, u"Microphone changed"_s));
        m_text->setText(L::pick(
            u"Das bisherige Gerät ist nicht mehr da. Die Aufnahme läuft mit dem Standardmikrofon weiter."_s,
            u"The previous device is gone. The recording continues with the default microphone."_s));
    }
    // A lost microphone cannot be dismissed; the notice goes when the capture's health changes.
    m_close->setVisible(!lost);
    m_close->setLabel(L::pick(u"Schließen"_s, u"Close"_s));
    m_close->setLeadingIcon(recordingIcon(RecordingIcon::close, colors.text));
    setAccessibleName(m_headline->text());
}

} // namespace mebrix::screens
