/*
 * Fills the sheet's card with a title, an optional text and one primary button, whose action
 * finishes the sheet as accepted. Callers go through the coroutine, which builds the dialog and
 * waits on it.
 */
#include "controls/notice_dialog.h"

#include "controls/app_button.h"
#include "controls/dialog_parts.h"
#include "controls/sheet_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mebrix::controls {

NoticeDialog::NoticeDialog(QWidget* anchor, const NoticeDialogOptions& options)
    : ModalSheet(anchor)
    , m_button(new AppButton(options.buttonLabel, AppButtonVariant::primary, card()))
{
    setTitle(options.title);
    setDismissible(false);
    m_button->setLeadingIcon(options.icon);
    m_button->setAction([this] { finish(SheetOutcome::accepted); });

    auto* layout = dialog_parts::column(card());
    layout->addWidget(dialog_parts::title(options.title, card()));
    // An empty text adds no label, so the column keeps no blank row.
    if (!options.text.isEmpty())
        layout->addWidget(dialog_parts::body(options.text, card()));
    auto* buttons = dialog_parts::buttonRow();
    buttons->addWidget(m_button);
    layout->addLayout(buttons);
    setInitialFocus(m_button);
}

QCoro::Task<> showNoticeDialog(QWidget* parent, NoticeDialogOptions options)
{
    // The outcome is dropped, as the button gives no choice.
    co_await runSheet(new NoticeDialog(parent, options));
}

} // namespace mebrix::controls
