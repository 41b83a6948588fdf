/*
 * Builds the sheet on which a user picks a symbol, and wraps it in a coroutine that returns the
 * picked key. A pick in the picker is stored, shown in the preview and unlocks the accept button;
 * either button then finishes the sheet with its outcome. The coroutine copies the key out during
 * the finished signal, because the dialog does not outlive it for long.
 */
#include "widgets/avatar_welcome_dialog.h"

#include "controls/app_button.h"
#include "controls/dialog_parts.h"
#include "controls/sheet_card.h"
#include "l10n/l.h"
#include "theme/mebrix_typography.h"
#include "widgets/mebrix_avatar.h"
#include "widgets/mebrix_avatar_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace mebrix::widgets {

using controls::AppButton;
using controls::AppButtonVariant;
using controls::SheetOutcome;
using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;

// Preview and picker both start without a key, so the preview shows the symbol derived from the
// name until the first pick.
AvatarWelcomeDialog::AvatarWelcomeDialog(
    QWidget* anchor, const QStringList& offeredKeys, const QString& shownName)
    : ModalSheet(anchor, 460)
    , m_title(L::pick(QStringLiteral("Wählen Sie Ihr Sinnbild"), QStringLiteral("Choose your symbol")))
    , m_preview(new MebrixAvatar(shownName, std::nullopt, 40, card()))
    , m_picker(new MebrixAvatarPicker(std::nullopt, offeredKeys, card()))
    , m_later(new AppButton(
          L::pick(QStringLiteral("Später"), QStringLiteral("Later")), AppButtonVariant::text, card()))
    , m_accept(new AppButton(L::pick(QStringLiteral("Übernehmen"), QStringLiteral("Use this one")),
          AppButtonVariant::primary, card()))
{
    setTitle(m_title);
    auto* column = controls::dialog_parts::column(card());
    column->setSpacing(16);
    column->addWidget(controls::dialog_parts::title(m_title, card()));
    column->addWidget(controls::dialog_parts::body(
        L::pick(QStringLiteral("Ein schlichtes Zeichen, das Sie in Listen kenntlich macht. Sie können es "
                               "später in den Einstellungen ändern."),
            QStringLiteral("A simple mark that identifies you in lists. You can change it later in the "
                           "settings.")),
        card()));

    auto* name = new QLabel(shownName, card());
    // Plain text keeps a name that contains markup characters from being rendered as rich text.
    name->setTextFormat(Qt::PlainText);
    name->setFont(MebrixTypography::font(TextStyle::TitleMedium));
    auto* preview = new QHBoxLayout;
    preview->setSpacing(12);
    preview->addWidget(m_preview);
    preview->addWidget(name, 1);
    column->addLayout(preview);
    column->addWidget(m_picker);

    // "Use this one" waits for a pick (an AppButton without action is disabled).
    m_later->setAction([this] { finish(SheetOutcome::cancelled); });
    auto* buttons = controls::dialog_parts::buttonRow();
    buttons->addWidget(m_later);
    buttons->addWidget(m_accept);
    column->addLayout(buttons);
    setInitialFocus(m_picker);

    connect(m_picker, &MebrixAvatarPicker::chosen, this, [this](const QString& key) {
        // Stored before the accept action can run, so an accepted sheet has a key to hand over.
        m_chosen = key;
        m_preview->setAvatarKey(key);
        // The action is set on the first pick only. Later picks just replace m_chosen, which
        // chosenKey() reads when the sheet finishes, so the last pick counts.
        if (!m_accept->hasAction())
            m_accept->setAction([this] { finish(SheetOutcome::accepted); });
    });
}

QCoro::Task<std::optional<QString>> showAvatarWelcomeDialog(
    QWidget* parent, QStringList offeredKeys, QString shownName)
{
    auto* dialog = new AvatarWelcomeDialog(parent, offeredKeys, shownName);
    // The key is read when the sheet finishes: after that it deletes itself.
    auto chosen = std::make_shared<std::optional<QString>>();
    // Connected before the sheet is awaited, so the handler is in place whenever it finishes. The
    // shared pointer lets both the handler and the suspended coroutine hold the result,
    // independent of the dialog's lifetime.
    QObject::connect(dialog, &controls::ModalSheet::finished, dialog, [dialog, chosen](SheetOutcome outcome) {
        if (outcome == SheetOutcome::accepted)
            *chosen = dialog->chosenKey();
    });
    const SheetOutcome outcome = co_await controls::runSheet(dialog);
    // From here on the dialog pointer may dangle; only the outcome and the copied key are used.
    co_return outcome == SheetOutcome::accepted ? *chosen : std::nullopt;
}

} // namespace mebrix::widgets
