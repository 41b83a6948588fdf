#include "screens/meeting_detail/kept_copy_notice.h"

#include "controls/app_button.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "recording/kept_recordings.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"
#include "upload/kept_recording_upload.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace mebrix::screens {

using l10n::L;
using namespace Qt::StringLiterals;

KeptCopyNotice::KeptCopyNotice(
    transport::PinnedConnection connection, QString meetingId, QString keptFolder, QWidget* parent)
    : QWidget(parent)
    , m_connection(std::move(connection))
    , m_meetingId(std::move(meetingId))
    , m_keptFolder(std::move(keptFolder))
    , m_label(new QLabel(this))
    , m_upload(new controls::AppButton(QString(), controls::AppButtonVariant::secondary, this))
{
    setObjectName(u"keptCopyNotice"_s);
    m_label->setFont(theme::MebrixTypography::font(theme::TextStyle::BodyMedium));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_upload->setObjectName(u"keptCopyUpload"_s);
    m_upload->setAction([this] { upload(); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    row->addWidget(m_upload, 0, Qt::AlignVCenter);
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &KeptCopyNotice::retranslate);
    connect(&recording::KeptRecordingsNotifier::instance(), &recording::KeptRecordingsNotifier::changed, this,
        &KeptCopyNotice::refresh);
    retranslate();
    refresh();
}

void KeptCopyNotice::refresh()
{
    if (m_uploading)
        return;
    const recording::KeptRecordings store(m_keptFolder);
    bool pending = false;
    for (const auto& kept : store.pendingUpload()) // not while it is written
        pending = pending || kept.meetingId == m_meetingId;
    setVisible(pending);
}

void KeptCopyNotice::retranslate()
{
    m_label->setText(
        L::pick(u"Die ganze Aufnahme dieses Meetings ist auf diesem Computer gespeichert; dem Gerät "
                u"fehlt ein Teil davon."_s,
            u"The whole recording of this meeting is kept on this computer; the device lacks part of it."_s));
    m_upload->setLabel(L::pick(u"Aufs Gerät hochladen"_s, u"Upload to the device"_s));
    setAccessibleName(m_label->text());
}

QCoro::Task<> KeptCopyNotice::upload()
{
    if (m_uploading)
        co_return;
    const recording::KeptRecordings store(m_keptFolder);
    const auto kept = store.forMeeting(m_meetingId);
    if (!kept)
        co_return;
    const QPointer<KeptCopyNotice> self(this);
    m_uploading = true;
    m_upload->setBusy(true);
    auto uploading = upload::uploadKeptRecording(m_connection, window(), *kept, store);
    const upload::UploadOutcome outcome = co_await std::move(uploading);
    if (!self)
        co_return;
    m_uploading = false;
    m_upload->setBusy(false);
    refresh();
    if (outcome.succeeded())
        Q_EMIT uploaded(*outcome.meetingId);
}

} // namespace mebrix::screens
