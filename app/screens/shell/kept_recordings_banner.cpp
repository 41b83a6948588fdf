/*
 * Shows a strip while recordings wait for upload and sends them one after another on a click.
 * refresh() reads the store into m_pending, which decides the text, the visibility and what the
 * next run uploads. uploadAll() is a coroutine on the same widget; m_uploading keeps refresh() and
 * a second run out until it ends with a refresh() of its own.
 */
#include "screens/shell/kept_recordings_banner.h"

#include "controls/app_button.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "screens/kept_upload_row.h"
#include "theme/current_theme.h"
#include "upload/kept_recording_upload.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace mebrix::screens {

using l10n::L;
using namespace Qt::StringLiterals;

KeptRecordingsBanner::KeptRecordingsBanner(transport::PinnedConnection connection,
    recording::KeptRecordings store, std::function<void()> uploaded, QWidget* parent)
    : QWidget(parent)
    , m_connection(std::move(connection))
    , m_store(std::move(store))
    , m_uploaded(std::move(uploaded))
{
    setObjectName(u"keptRecordingsBanner"_s);
    const KeptUploadRow row
        = makeKeptUploadRow(this, u"keptRecordingsUpload"_s, QMargins(20, 8, 20, 8), [this] { uploadAll(); });
    m_label = row.label;
    m_upload = row.upload;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &KeptRecordingsBanner::retranslate);
    // A copy becomes pending when its recording is closed, which is after the session left the
    // recording phase: follow the folder itself, not the session.
    connect(&recording::KeptRecordingsNotifier::instance(), &recording::KeptRecordingsNotifier::changed, this,
        &KeptRecordingsBanner::refresh);
    refresh();
}

void KeptRecordingsBanner::refresh()
{
    // The folder may change while uploads run. List, text and visibility then stay as they were,
    // and uploadAll() catches up at its end.
    if (m_uploading)
        return;
    m_pending = m_store.pendingUpload();
    retranslate();
    setVisible(!m_pending.isEmpty());
}

void KeptRecordingsBanner::retranslate()
{
    const int count = int(m_pending.size());
    m_label->setText(count == 1
            ? L::pick(u"Eine Aufnahme ist nur auf diesem Computer gespeichert: Die Verbindung zum Gerät "
                      u"war unterbrochen."_s,
                u"One recording is only on this computer: the connection to the device was interrupted."_s)
            : L::pick(u"%1 Aufnahmen sind nur auf diesem Computer gespeichert: Die Verbindung zum Gerät "
                      u"war unterbrochen."_s,
                u"%1 recordings are only on this computer: the connection to the device was interrupted."_s)
                  .arg(count));
    setAccessibleName(m_label->text());
}

QCoro::Task<> KeptRecordingsBanner::uploadAll()
{
    if (m_uploading)
        co_return;
    // The widget can be destroyed while an upload is awaited. The pointer is null then, and no
    // member may be touched after resuming.
    const QPointer<KeptRecordingsBanner> self(this);
    m_uploading = true;
    m_upload->setBusy(true);
    // One after another, each with its own progress dialog; a failure keeps that file for later.
    const QList<recording::KeptRecording> pending = m_pending;
    // Walks a copy kept in the coroutine, so the loop does not depend on m_pending or on the
    // widget across a suspension.
    for (const recording::KeptRecording& kept : pending) {
        auto upload = upload::uploadKeptRecording(m_connection, window(), kept, m_store);
        const upload::UploadOutcome outcome = co_await std::move(upload);
        if (!self)
            co_return;
        if (!outcome.succeeded())
            break; // cancelled, or the notice has been shown: the file stays for another try
        if (m_uploaded)
            m_uploaded();
    }
    m_uploading = false;
    m_upload->setBusy(false);
    // Must follow the reset of m_uploading, or refresh() would return at once. What the store
    // still lists as pending stays on show, also after a break; an empty list hides the strip.
    refresh();
}

void KeptRecordingsBanner::paintEvent(QPaintEvent*)
{
    const auto& colors = theme::colors();
    QPainter painter(this);
    painter.fillRect(rect(), theme::mix(colors.background, colors.accent, 0.12));
    painter.fillRect(QRect(0, height() - 1, width(), 1), theme::withOpacity(colors.accent, 0.4));
}

} // namespace mebrix::screens
