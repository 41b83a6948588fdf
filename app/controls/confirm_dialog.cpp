/*
 * Asks a yes-or-no question on a modal sheet and hands the answer to a coroutine. Each button's
 * action finishes the sheet with its own outcome, which showConfirmDialog turns into true or
 * false; a dismissal becomes an empty optional.
 */
#include "controls/confirm_dialog.h"

#include "controls/app_button.h"
#include "controls/dialog_parts.h"
#include "controls/sheet_card.h"
#include "l10n/l.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mebrix::controls {

using l10n::L;

ConfirmDialog::ConfirmDialog(QWidget* anchor, const ConfirmDialogOptions& options)
    : ModalSheet(anchor)
    , m_cancel(new AppButton(
          options.cancelLabel.value_or(L::pick(QStringLiteral("Abbrechen"), QStringLiteral("Cancel"))),
          AppButtonVariant::text, card()))
    , m_confirm(new AppButton(options.confirmLabel,
          options.destructive ? AppButtonVariant::danger : AppButtonVariant::primary, card()))
{
    // Names the sheet itself; the visible heading is a separate label below.
    setTitle(options.title);
    setDismissible(!options.destructive);
    m_confirm->setLeadingIcon(options.icon);
    m_cancel->setAction([this] { finish(SheetOutcome::cancelled); });
    m_confirm->setAction([this] { finish(SheetOutcome::accepted); });

    auto* layout = dialog_parts::column(card());
    layout->addWidget(dialog_parts::title(options.title, card()));
    if (!options.body.isEmpty())
        layout->addWidget(dialog_parts::body(options.body, card()));
    auto* buttons = dialog_parts::buttonRow();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);
    // A slip of the Enter key must not destroy anything.
    setInitialFocus(options.destructive ? m_cancel : m_confirm);
}

// The options are taken by value, so the coroutine owns its copy across the suspension.
QCoro::Task<std::optional<bool>> showConfirmDialog(QWidget* parent, ConfirmDialogOptions options)
{
    // Not deleted here: finish() schedules the sheet's deletion.
    auto* dialog = new ConfirmDialog(parent, options);
    switch (co_await runSheet(dialog)) {
    case SheetOutcome::accepted:
        co_return true;
    case SheetOutcome::cancelled:
        co_return false;
    // Leaves the switch for the empty result, which keeps a dismissal distinct from an explicit
    // cancel.
    case SheetOutcome::dismissed:
        break;
    }
    co_return std::nullopt;
}

} // namespace mebrix::controls
