#pragma once

#include "controls/modal_sheet.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace mebrix::controls {
class AppButton;
}

namespace mebrix::widgets {

class MebrixAvatar;
class MebrixAvatarPicker;

// Asks a user once to pick their symbol: a preview, the picker, "Later" and "Use this one". A sheet
// inside the main window, like the app's other dialogs.
class AvatarWelcomeDialog final : public controls::ModalSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AvatarWelcomeDialog)
public:
    AvatarWelcomeDialog(QWidget* anchor, const QStringList& offeredKeys, const QString& shownName);

    std::optional<QString> chosenKey() const { return m_chosen; }
    QString title() const { return m_title; }
    MebrixAvatarPicker* picker() const { return m_picker; }
    controls::AppButton* laterButton() const { return m_later; }
    controls::AppButton* acceptButton() const { return m_accept; }

private:
    QString m_title;
    std::optional<QString> m_chosen;
    MebrixAvatar* m_preview;
    MebrixAvatarPicker* m_picker;
    controls::AppButton* m_later;
    controls::AppButton* m_accept;
};

// Shows the sheet over the window of `parent` and returns the chosen key, or none for "Later", a
// dismissal, or the window going away.
QCoro::Task<std::optional<QString>> showAvatarWelcomeDialog(
    QWidget* parent, QStringList offeredKeys, QString shownName);

} // namespace mebrix::widgets
