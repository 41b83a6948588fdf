/*
 * Shows a notice with an upload button while the store lists a pending copy for this meeting. The
 * change signal of the kept recordings leads to refresh(), which decides the visibility; the
 * button starts upload(), which holds refresh() off until the result is there and then calls it
 * itself.
 */
#include "screens/meeting_detail/kept_copy_notice.h"

#include "controls/app_button.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "screens/kept_upload_row.h"
#include "upload/kept_recording_upload.h"

#include <QLabel>
#include <QPointer>

namespace mebrix::screens {

using l10n::L;
using namespace Qt::StringLiterals;

KeptCopyNotice::KeptCopyNotice(transport::PinnedConnection connection, QString meetingId,
    recording::KeptRecordings store, QWidget* parent)
    : QWidget(parent)
    , m_connection(std::move(connection))
    , m_meetingId(std::move(meetingId))
    , m_store(std::move(store))
{
    setObjectName(u"keptCopyNotice"_s);
    const KeptUploadRow row
        = makeKeptUploadRow(this, u"keptCopyUpload"_s, QMargins(0, 4, 0, 4), [this] { upload(); });
    m_label = row.label;
    m_upload = row.upload;
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &KeptCopyNotice::retranslate);
    connect(&recording::KeptRecordingsNotifier::instance(), &recording::KeptRecordingsNotifier::changed, this,
        &KeptCopyNotice::refresh);
    retranslate();
    refresh();
}

void KeptCopyNotice::refresh()
{
    // Keeps the notice and its busy button in place if the store changes during the upload.
    if (m_uploading)
        return;
    bool pending = false;
    for (const auto& kept : m_store.pendingUpload()) // not while it is written
        pending = pending || kept.meetingId == m_meetingId;
    setVisible(pending);
}

void KeptCopyNotice::retranslate()
{
    m_label->setText(
        L::pick(u"Die ganze Aufnahme dieses Meetings ist auf diesem Computer gespeichert; dem Gerät "
                u"fehlt ein Teil davon."_s,
            u"The whole recording of this meeting is kept on this computer; the device lacks part of it."_s));
    setAccessibleName(m_label->text());
}

QCoro::Task<> KeptCopyNotice::upload()
{
    if (m_uploading)
        co_return;
    // The copy may have gone since the notice was last refreshed; then there is nothing to send.
    const auto kept = m_store.forMeeting(m_meetingId);
    if (!kept)
        co_return;
    // The widget can be destroyed while the coroutine waits, so no member may be touched
    // afterwards before this pointer is checked.
    const QPointer<KeptCopyNotice> self(this);
    // Set before the wait, so that a second click returns at the top.
    m_uploading = true;
    m_upload->setBusy(true);
    auto uploading = upload::uploadKeptRecording(m_connection, window(), *kept, m_store);
    const upload::UploadOutcome outcome = co_await std::move(uploading);
    if (!self)
        co_return;
    // Must be cleared before refresh(), which would otherwise return at once.
    m_uploading = false;
    m_upload->setBusy(false);
    refresh();
    if (outcome.succeeded())
        Q_EMIT uploaded(*outcome.meetingId);
}

} // namespace mebrix::screens
