/*
 * Shows how far an upload has come and passes on the user's wish to stop it. The dialog holds no
 * transfer logic: refresh() derives the texts and the bar from the observed progress value and the
 * cancel flag, once at construction and again on each change. Cancelling only sets the flag and
 * emits a signal; the dialog stays open until its owner closes it.
 */
#include "upload/upload_progress_dialog.h"

#include "controls/app_button.h"
#include "controls/dialog_parts.h"
#include "controls/sheet_card.h"
#include "l10n/l.h"
#include "upload/upload_progress_value.h"
#include "upload/upload_rules.h"
#include "upload/upload_texts.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace mebrix::upload {

using l10n::L;

namespace {

constexpr int kDialogWidth = 520;
// The bar counts thousandths of the file, not bytes, because QProgressBar works with int and a
// large file's byte count may not fit.
constexpr int kBarSteps = 1000;

} // namespace

UploadProgressDialog::UploadProgressDialog(QWidget* anchor, QString fileName, UploadProgressValue* progress)
    : ModalSheet(anchor, kDialogWidth)
    , m_fileName(std::move(fileName))
    , m_progress(progress)
    , m_status(new QLabel(card()))
    , m_bar(new QProgressBar(card()))
    , m_size(new QLabel(card()))
    , m_cancel(new controls::AppButton(
          L::pick(u"Abbrechen"_s, u"Cancel"_s), controls::AppButtonVariant::secondary, card()))
{
    const QString title = uploadDialogTitle(L::active());
    setTitle(title);
    setDismissible(false);

    m_status->setWordWrap(true);
    m_status->setTextFormat(Qt::PlainText); // the file name is the user's, never markup
    m_size->setTextFormat(Qt::PlainText);
    // The line keeps its place while empty: the card is sized once, when it opens.
    m_size->setMinimumHeight(m_size->fontMetrics().height());
    m_bar->setTextVisible(false);
    m_cancel->setAction([this] { requestCancel(); });

    auto* layout = controls::dialog_parts::column(card());
    layout->addWidget(controls::dialog_parts::title(title, card()));
    layout->addWidget(m_status);
    layout->addWidget(m_bar);
    layout->addWidget(m_size);
    auto* buttons = controls::dialog_parts::buttonRow();
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    setInitialFocus(m_cancel);

    // Without a progress value the dialog still works and stays in its creating state. Should the
    // value be destroyed first, the QPointer turns null and refresh() falls back to the same
    // state.
    if (m_progress)
        QObject::connect(m_progress, &UploadProgressValue::changed, this, &UploadProgressDialog::refresh);
    refresh();
}

void UploadProgressDialog::refresh()
{
    const std::optional<UploadProgress> progress = m_progress ? m_progress->value() : std::nullopt;
    // The cancel flag wins over the progress, so a late report cannot replace the cancelling text.
    // Bar and size below still follow such reports.
    if (m_cancelRequested) {
        m_status->setText(L::pick(u"Wird abgebrochen …"_s, u"Cancelling …"_s));
    } else if (!progress) {
        m_status->setText(uploadCreatingText(L::active()));
    } else {
        m_status->setText(uploadingText(m_fileName, L::active()));
    }
    if (!progress) {
        m_bar->setRange(0, 0); // busy
        m_size->clear();
    } else {
        m_bar->setRange(0, kBarSteps);
        // A fraction of 0.4567 gives step 456; an unknown fraction counts as 0.
        m_bar->setValue(int(progress->fraction().value_or(0.0) * kBarSteps));
        m_size->setText(uploadSizeLabel(progress->sent) + u" / "_s + uploadSizeLabel(progress->total));
    }
    m_bar->setAccessibleName(m_status->text());
}

void UploadProgressDialog::requestCancel()
{
    if (m_cancelRequested)
        return;
    // Set before refresh(), which reads it, and before the signal, so that a receiver finds the
    // dialog already in its cancelling state. The flag is not reset, so the signal goes out at
    // most once per dialog.
    m_cancelRequested = true;
    m_cancel->setEnabled(false);
    refresh();
    Q_EMIT cancelRequested();
}

} // namespace mebrix::upload
