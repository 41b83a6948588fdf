/*
 * Stacks the live bar, a heading and the transcript of one recording; both parts get the same
 * session and follow it on their own, so only the heading's language is handled here.
 */
#include "screens/recording/live_recording_view.h"

#include "l10n/active_language.h"
#include "l10n/l.h"
#include "screens/recording/live_recording_bar.h"
#include "screens/recording/live_transcript_view.h"
#include "theme/mebrix_typography.h"

#include <QLabel>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

LiveRecordingView::LiveRecordingView(recording::RecordingSession* session, QWidget* parent)
    : QWidget(parent)
    , m_bar(new LiveRecordingBar(session, this))
    , m_heading(new QLabel(this))
    , m_transcript(new LiveTranscriptView(session, this))
{
    setObjectName(u"liveRecordingView"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(m_bar);
    m_heading->setFont(MebrixTypography::font(TextStyle::TitleMedium));
    layout->addSpacing(4);
    layout->addWidget(m_heading);
    // The transcript alone has a stretch factor and takes the height that the bar and heading
    // leave over.
    layout->addWidget(m_transcript, 1);
    const auto retranslate = [this] { m_heading->setText(L::pick(u"Transkript"_s, u"Transcript"_s)); };
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, retranslate);
    // The signal reports only later changes of language, so the first text is set by hand.
    retranslate();
}

} // namespace mebrix::screens
