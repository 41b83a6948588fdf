/*
 * Shows one of four pages in a fixed-height stack: placeholder, note, download row or player. Each
 * show call records the state, switches the page, sets whether the version line below is visible
 * and ends in retranslate(), which rebuilds the texts from the stored progress and version number.
 * Language and theme changes arrive as signals and reuse those stored values, so the owner need
 * not repeat its last call. The frame is painted by the card itself, depending on the state.
 */
#include "screens/meeting_detail/audio_card.h"

#include "l10n/active_language.h"
#include "l10n/l.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"
#include "widgets/audio_player_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

namespace {

// A quiet rounded block where the player will be.
class Placeholder final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::withOpacity(theme::colors().text, 0.06));
        // The stack is 40 pixels high, so taking 6 off the top and bottom leaves a block 28 pixels
        // tall.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0, 6, 0, -6), 6, 6);
    }
};

} // namespace

AudioCard::AudioCard(QWidget* parent)
    : QWidget(parent)
    , m_stack(new QStackedWidget(this))
    , m_placeholder(new Placeholder(m_stack))
    , m_none(new QLabel(m_stack))
    , m_download(new QWidget(m_stack))
    , m_downloadLabel(new QLabel(m_download))
    , m_bar(new QProgressBar(m_download))
    , m_player(new widgets::AudioPlayerBar(m_stack))
    , m_version(new QLabel(this))
{
    setObjectName(u"audioCard"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_stack->setFixedHeight(40);
    layout->addWidget(m_stack);
    m_version->setFont(MebrixTypography::font(TextStyle::BodySmall));
    m_version->setProperty("muted", true);
    m_version->hide();
    layout->addWidget(m_version);

    m_none->setFont(MebrixTypography::font(TextStyle::BodyMedium));
    m_none->setProperty("muted", true);
    m_none->setContentsMargins(12, 0, 12, 0);
    auto* download = new QHBoxLayout(m_download);
    download->setContentsMargins(12, 0, 12, 0);
    download->setSpacing(12);
    m_downloadLabel->setFont(MebrixTypography::font(TextStyle::BodySmall));
    download->addWidget(m_downloadLabel);
    // A thousand steps let the bar move in tenths of a percent, finer than the whole percent in
    // the label.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(4);
    download->addWidget(m_bar, 1);
    m_stack->addWidget(m_placeholder);
    m_stack->addWidget(m_none);
    m_stack->addWidget(m_download);
    m_stack->addWidget(m_player);
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, &AudioCard::retranslate);
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, &AudioCard::restyle);
    restyle();
    // Starts in the loading state, which also fills the texts for the first time through
    // retranslate().
    showLoading();
}

void AudioCard::showLoading()
{
    m_state = State::loading;
    m_stack->setCurrentWidget(m_placeholder);
    m_version->hide();
    retranslate();
}

void AudioCard::showNone()
{
    m_state = State::none;
    m_stack->setCurrentWidget(m_none);
    m_version->hide();
    retranslate();
}

void AudioCard::showProgress(const meetings::AudioDownloadProgress& progress)
{
    m_state = State::downloading;
    // Kept so that a later language change can rebuild the label without a new progress report.
    m_progress = progress;
    m_stack->setCurrentWidget(m_download);
    m_version->hide();
    retranslate();
}

void AudioCard::showPlayer(int version)
{
    m_state = State::ready;
    m_versionNumber = version;
    m_stack->setCurrentWidget(m_player);
    // The first version gets no line; from version 2 on it reads, for example, "Version 2".
    m_version->setVisible(version > 1);
    retranslate();
}

void AudioCard::retranslate()
{
    // The texts of all pages are set here whichever one is showing, so a page is already in the
    // right language when it is switched to.
    m_none->setText(L::pick(u"Für dieses Meeting gibt es keine Tonaufnahme."_s,
        u"There is no audio recording for this meeting."_s));
    const auto fraction = m_progress.fraction();
    QString text = L::pick(u"Ton wird geladen"_s, u"Loading audio"_s);
    if (fraction)
        text += u"  "_s + QString::number(std::lround(*fraction * 100)) + u" %"_s;
    m_downloadLabel->setText(text);
    m_bar->setVisible(fraction.has_value());
    // A fraction of 0.4567 gives "46 %" in the label and 457 on the bar. Without a fraction the
    // label has no percentage and the bar is hidden.
    m_bar->setValue(int(std::lround(fraction.value_or(0.0) * 1000)));
    m_bar->setAccessibleName(text);
    m_version->setText(u"Version "_s + QString::number(m_versionNumber));
}

void AudioCard::restyle()
{
    const auto& colors = theme::colors();
    // The colours are written into the style sheet as text, so it has to be built anew for each
    // theme; the update() below repaints the frame, which reads its colour while painting.
    m_bar->setStyleSheet(u"QProgressBar { background: %1; border: none; border-radius: 2px; }"
                         u" QProgressBar::chunk { background: %2; border-radius: 2px; }"_s.arg(
                             colors.border.name(), colors.accent.name()));
    update();
}

void AudioCard::paintEvent(QPaintEvent*)
{
    // Only the note and the download row get a frame; the placeholder and the player are shown
    // without one.
    if (m_state != State::none && m_state != State::downloading)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::colors().border, 1));
    painter.setBrush(Qt::NoBrush);
    // Moving the outline in by half a pixel puts the one-pixel pen on whole pixels and keeps it
    // inside the stack's area.
    painter.drawRoundedRect(QRectF(m_stack->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace mebrix::screens
