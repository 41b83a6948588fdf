/*
 * Decides what the processing card of a meeting says and draws that card. stageCardContent() turns
 * the meeting's stage, error code and progress into a StageCardContent, or into nothing when the
 * card has to stay away. StageCard keeps the last content given to setContent() and copies it into
 * its labels and bar. The stored failed flag then drives both restyle(), which sets icon and bar
 * colours, and paintEvent(), which tints the frame. A theme change runs restyle() again on the
 * stored content, so the caller need not set it anew.
 */
#include "screens/meeting_detail/stage_card.h"

#include "l10n/l.h"
#include "screens/meeting_detail/detail_icons.h"
#include "summary/summary_parts.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using meetings::ProcessingStage;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

// Matches the code exactly against a fixed set that is built on the first call and then reused. An
// empty or unlisted code gives false, so stageCardContent() goes on to show the failed card for
// it.
bool isSummaryJobCode(const QString& code)
{
    static const QSet<QString> codes { u"llm_output_limit"_s, u"llm_empty_response"_s, u"llm_invalid_json"_s,
        u"llm_model_unknown"_s, u"llm_unreachable"_s, u"llm_failed"_s, u"transcript_missing"_s,
        u"transcript_empty"_s, u"job_max_attempts"_s, u"job_dependency_failed"_s, u"job_cancelled"_s };
    return codes.contains(code);
}

namespace {

// Names the work from the parts now running. Only four combinations have a wording of their own:
// summary alone, decisions with tasks, decisions alone and tasks alone.
QString summarizingHeadline(const QSet<QString>& running)
{
    const bool summary = running.contains(summary::partSummary);
    const bool decisions = running.contains(summary::partDecisions);
    const bool tasks = running.contains(summary::partTasks);
    if (summary && !decisions && !tasks)
        return L::pick(u"Zusammenfassung wird erstellt"_s, u"Creating summary"_s);
    if (!summary && decisions && tasks)
        return L::pick(u"Beschlüsse und Aufgaben werden ermittelt"_s, u"Determining decisions and tasks"_s);
    if (!summary && decisions && !tasks)
        return L::pick(u"Beschlüsse werden ermittelt"_s, u"Determining decisions"_s);
    if (!summary && !decisions && tasks)
        return L::pick(u"Aufgaben werden ermittelt"_s, u"Determining tasks"_s);
    // Takes the remaining cases: nothing reported as running, all three parts, or the summary
    // together with one other part. {summary, tasks} therefore reads "Creating summary".
    return L::pick(u"Zusammenfassung wird erstellt"_s, u"Creating summary"_s);
}

} // namespace

// Works from its arguments and the active language alone and touches no widget. Every content it
// returns has a headline and a last line; progress line and fraction are set only while
// transcribing with known progress.
std::optional<StageCardContent> stageCardContent(
    const meetings::Meeting& meeting, const QSet<QString>& runningParts, bool recordingLive)
{
    // This test has to come before the stage is dereferenced below.
    if (!meeting.processingStage || recordingLive)
        return std::nullopt;
    const ProcessingStage stage = *meeting.processingStage;
    const QString error = meeting.processingError.value_or(QString());
    // After this return, the failed case below deals only with codes outside the summary job set,
    // including a missing code, which was turned into an empty string.
    if (stage == ProcessingStage::failed && isSummaryJobCode(error))
        return std::nullopt;
    StageCardContent content;
    switch (stage) {
    case ProcessingStage::transcribing:
        content.headline = L::pick(u"Transkript wird erstellt"_s, u"Creating transcript"_s);
        if (const auto& progress = meeting.processingProgress) {
            // Milliseconds become whole minutes by integer division, which rounds down: 150000
            // gives 2, and anything under 60000 gives 0.
            const qint64 done = progress->done.count() / 60000;
            const qint64 total = progress->total.count() / 60000;
            content.progressLine
                = L::pick(u"%1 von %2 Minuten transkribiert"_s, u"%1 of %2 minutes transcribed"_s)
                      .arg(done)
                      .arg(total);
            // With progress present the fraction is always set, if need be to 0.0, so setContent()
            // shows an empty bar rather than hiding it.
            content.fraction = progress->fraction().value_or(0.0);
        }
        break;
    case ProcessingStage::summarizing:
        content.headline = summarizingHeadline(runningParts);
        break;
    case ProcessingStage::failed:
        content.failed = true;
        content.headline
            = L::pick(u"Die Datei konnte nicht verarbeitet werden"_s, u"The file could not be processed"_s);
        break;
    // An unknown stage gets the general headline and the waiting text, not the failure text,
    // because failed stays false.
    case ProcessingStage::unknown:
        content.headline = L::pick(u"Zusammenfassung wird erstellt"_s, u"Creating summary"_s);
        break;
    }
    // The last line depends on the flag, not on the stage: a failure gets advice that fits its
    // code, with a general text for any other code.
    if (content.failed) {
        if (error == u"unsupported_audio")
            content.lastLine = L::pick(
                u"Das Format wird nicht unterstützt. Bitte laden Sie die Aufnahme als WAV, MP3 oder M4A hoch."_s,
                u"The format is not supported. Please upload the recording as WAV, MP3 or M4A."_s);
        else if (error == u"decode_failed")
            content.lastLine = L::pick(
                u"Die Datei ließ sich nicht lesen. Möglicherweise ist sie beschädigt oder es ist gar keine Tonaufnahme."_s,
                u"The file could not be read. It may be damaged, or it may not be an audio recording at all."_s);
        else
            content.lastLine
                = L::pick(u"Bitte versuchen Sie es erneut oder laden Sie eine andere Datei hoch."_s,
                    u"Please try again or upload a different file."_s);
    } else {
        content.lastLine
            = L::pick(u"Das dauert je nach Länge einige Minuten. Die Ansicht aktualisiert sich von selbst."_s,
                u"Depending on the length this takes a few minutes. The view refreshes on its own."_s);
    }
    return content;
}

// Builds the fixed layout once; later changes only fill, show or hide its widgets. The closing
// restyle() runs with a default content, so the icon starts hidden.
StageCard::StageCard(QWidget* parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_headline(new QLabel(this))
    , m_progress(new QLabel(this))
    , m_bar(new QProgressBar(this))
    , m_last(new QLabel(this))
{
    setObjectName(u"stageCard"_s);
    // The background comes from paintEvent(), so no style sheet background is wanted beneath it.
    setAttribute(Qt::WA_StyledBackground, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(m_icon);
    m_headline->setFont(MebrixTypography::font(TextStyle::TitleMedium));
    // Plain text keeps characters such as "<" literal instead of having them read as markup.
    m_headline->setTextFormat(Qt::PlainText);
    m_headline->setWordWrap(true);
    top->addWidget(m_headline, 1);
    layout->addLayout(top);
    m_progress->setFont(MebrixTypography::font(TextStyle::BodySmall));
    m_progress->setTextFormat(Qt::PlainText);
    layout->addWidget(m_progress);
    // QProgressBar counts in integers, so the fraction is shown in thousandths, which moves the
    // bar more smoothly than whole percent would.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(4);
    layout->addWidget(m_bar);
    m_last->setFont(MebrixTypography::font(TextStyle::BodySmall));
    m_last->setProperty("muted", true);
    m_last->setTextFormat(Qt::PlainText);
    m_last->setWordWrap(true);
    layout->addWidget(m_last);
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, &StageCard::restyle);
    restyle();
}

// Overwrites every field of the card, so nothing from an earlier stage stays visible. The content
// is stored first because restyle() at the end reads the failed flag from it.
void StageCard::setContent(const StageCardContent& content)
{
    m_content = content;
    m_headline->setText(content.headline);
    m_progress->setVisible(content.progressLine.has_value());
    m_progress->setText(content.progressLine.value_or(QString()));
    m_bar->setVisible(content.fraction.has_value());
    // Rounds to the nearest thousandth: 0.4567 becomes 457. Without a fraction the value is 0,
    // which nobody sees as the bar is hidden.
    m_bar->setValue(int(std::lround(content.fraction.value_or(0.0) * 1000)));
    // The bar shows no text of its own, so the progress line serves as its name for screen
    // readers.
    m_bar->setAccessibleName(content.progressLine.value_or(QString()));
    m_last->setText(content.lastLine);
    setAccessibleName(content.headline);
    restyle();
}

// Applies whatever depends on the theme or on the failed flag. Icon and bar style hold fixed
// colours once made, so they have to be made again after a change.
void StageCard::restyle()
{
    const auto& colors = theme::colors();
    m_icon->setVisible(m_content.failed);
    if (m_content.failed)
        m_icon->setPixmap(detailIcon(DetailIcon::error, colors.error, 20).pixmap(20, 20));
    m_bar->setStyleSheet(u"QProgressBar { background: %1; border: none; border-radius: 2px; }"
                         u" QProgressBar::chunk { background: %2; border-radius: 2px; }"_s.arg(
                             colors.border.name(), colors.accent.name()));
    // The frame reads its colours while painting, so it needs a repaint to follow the theme or the
    // failed flag.
    update();
}

void StageCard::paintEvent(QPaintEvent*)
{
    const auto& colors = theme::colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tone = m_content.failed ? colors.error : colors.accent;
    painter.setPen(QPen(theme::withOpacity(tone, 0.35), 1));
    painter.setBrush(theme::withOpacity(tone, 0.07));
    // A pen 1 wide is centred on its path, so the half pixel inset keeps the stroke inside the
    // widget. At width 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace mebrix::screens
