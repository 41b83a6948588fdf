/*
 * Shows the fragments of a running recording as a list that only grows at its end, with a loader
 * page in its place while there is none. Each change of the session leads to rebuild(), which
 * matches the session's keys against the rows already built, adds the new ones and updates the
 * others in place. The rows are kept in a hash for lookup by key, next to a list of their order
 * that reveals when another recording has begun. Two scroll bar signals keep the end in view as
 * long as the user stays near it.
 */
#include "screens/recording/live_transcript_view.h"

#include "controls/typewriter_text.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "recording/recording_session.h"
#include "screens/recording/live_indicators.h"
#include "screens/recording/recording_clock.h"
#include "theme/mebrix_typography.h"

#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

namespace mebrix::screens {

using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

namespace {

// How close to the end the list still counts as following.
constexpr int kFollowSlack = 24;

} // namespace

LiveTranscriptView::LiveTranscriptView(recording::RecordingSession* session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_stack(new QStackedWidget(this))
    , m_empty(new QWidget(m_stack))
    , m_emptyNote(new QLabel(m_empty))
    , m_scroll(new QScrollArea(m_stack))
    , m_list(new QWidget(m_scroll))
    , m_listLayout(new QVBoxLayout(m_list))
{
    setObjectName(u"liveTranscript"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(new SmallLoader(m_empty), 0, Qt::AlignHCenter);
    m_emptyNote->setObjectName(u"liveTranscriptEmpty"_s);
    m_emptyNote->setFont(MebrixTypography::font(TextStyle::BodyMedium));
    m_emptyNote->setProperty("muted", true);
    m_emptyNote->setAlignment(Qt::AlignCenter);
    m_emptyNote->setWordWrap(true);
    emptyLayout->addWidget(m_emptyNote);
    emptyLayout->addStretch(1);
    m_stack->addWidget(m_empty);

    m_scroll->setObjectName(u"liveTranscriptList"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listLayout->setContentsMargins(0, 0, 8, 0);
    m_listLayout->setSpacing(16);
    // The stretch stays last and pushes a short list to the top. It already counts as one layout
    // item, so inserting at count() - 1 gives index 0 for the first row and 1 for the second.
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    m_stack->addWidget(m_scroll);

    QScrollBar* bar = m_scroll->verticalScrollBar();
    // With a maximum of 1000, values from 976 on still count as following. A list too short to
    // scroll has the maximum 0 and follows as well.
    connect(bar, &QScrollBar::valueChanged, this,
        [this, bar](int value) { m_follow = value >= bar->maximum() - kFollowSlack; });
    // A new or growing row raises the maximum without moving the value, so m_follow still tells
    // where the user was before the growth. Scrolling right after inserting a row would be too
    // early, as the layout has not set the new range yet.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_follow)
            bar->setValue(maximum);
    });

    if (session)
        connect(session, &recording::RecordingSession::changed, this, &LiveTranscriptView::rebuild);
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &LiveTranscriptView::rebuild);
    rebuild();
}

bool LiveTranscriptView::isEmptyShown() const
{
    return m_stack->currentWidget() == m_empty;
}

// The returned widget belongs to its row and is deleted with it when a new recording resets the
// list, so callers should not keep it.
controls::TypewriterText* LiveTranscriptView::entryText(const QString& key) const
{
    const auto found = m_entries.constFind(key);
    return found == m_entries.cend() ? nullptr : found->text;
}

QLabel* LiveTranscriptView::entryClock(const QString& key) const
{
    const auto found = m_entries.constFind(key);
    return found == m_entries.cend() ? nullptr : found->clock;
}

void LiveTranscriptView::rebuild()
{
    m_emptyNote->setText(
        L::pick(u"Das Transkript erscheint hier, sobald die erste Sprechpause erkannt wurde."_s,
            u"The transcript appears here as soon as the first pause in speech is detected."_s));
    m_emptyNote->setAccessibleName(m_emptyNote->text());
    recording::RecordingSession* session = m_session;
    // If the session is gone, the rows already shown stay as they are.
    if (!session)
        return;
    const QStringList& keys = session->fragmentKeys();
    const QList<meetings::TranscriptFragment> fragments = session->fragments();
    // A list that no longer starts with the shown one belongs to a new recording.
    if (!m_order.isEmpty() && (keys.size() < m_order.size() || keys.mid(0, m_order.size()) != m_order)) {
        // With a and b shown, the keys a, b, c continue the list, while a alone or x, b start it
        // over. Deleting a row also deletes its clock and text, so the entries must be cleared
        // with it.
        for (const Entry& entry : std::as_const(m_entries))
            delete entry.row;
        m_entries.clear();
        m_order.clear();
        // A new recording follows its end again, even if the user had scrolled away in the
        // previous one.
        m_follow = true;
    }
    // Bounded by both lists, so a key without its fragment is left for a later pass.
    for (qsizetype i = 0; i < keys.size() && i < fragments.size(); ++i) {
        const QString& key = keys.at(i);
        const meetings::TranscriptFragment& fragment = fragments.at(i);
        auto found = m_entries.find(key);
        if (found == m_entries.end()) {
            Entry entry;
            entry.row = new QWidget(m_list);
            auto* rowLayout = new QVBoxLayout(entry.row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(2);
            entry.clock = new QLabel(entry.row);
            QFont small = MebrixTypography::font(TextStyle::BodySmall);
            entry.clock->setFont(small);
            entry.clock->setProperty("muted", true);
            rowLayout->addWidget(entry.clock);
            // Whether the text types itself out is asked only here, when the entry is created.
            entry.text = new controls::TypewriterText(fragment.text, session->animates(key), entry.row);
            rowLayout->addWidget(entry.text);
            // Before the trailing stretch.
            m_listLayout->insertWidget(m_listLayout->count() - 1, entry.row);
            found = m_entries.insert(key, entry);
            m_order.append(key);
        } else if (found->text->text() != fragment.text) {
            // Reached only if the text differs, so passes without news do not disturb an entry
            // that is still typing.
            found->text->setText(fragment.text, false);
        }
        found->clock->setVisible(fragment.offsetSeconds.has_value());
        // Rounded to the nearest millisecond: 12.3456 s becomes 12346 ms.
        if (fragment.offsetSeconds)
            found->clock->setText(formatRecordingClock(
                std::chrono::milliseconds(std::llround(*fragment.offsetSeconds * 1000.0))));
        found->row->setAccessibleName(
            found->clock->isVisible() ? found->clock->text() + u" "_s + fragment.text : fragment.text);
    }
    // After a reset without new fragments this leads back to the loader.
    m_stack->setCurrentWidget(m_entries.isEmpty() ? m_empty : static_cast<QWidget*>(m_scroll));
}

} // namespace mebrix::screens
