#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <optional>

class QPushButton;

namespace mebrix::widgets {

class MebrixAvatar;
class MebrixAvatarPicker;

// Asks a user once to pick their symbol: a preview, the picker, "Later" and "Use this one".
class AvatarWelcomeDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AvatarWelcomeDialog)
public:
    AvatarWelcomeDialog(const QStringList& offeredKeys, const QString& shownName, QWidget* parent = nullptr);

    std::optional<QString> chosenKey() const { return m_chosen; }
    MebrixAvatarPicker* picker() const { return m_picker; }
    QPushButton* laterButton() const { return m_later; }
    QPushButton* acceptButton() const { return m_accept; }

private:
    std::optional<QString> m_chosen;
    MebrixAvatar* m_preview;
    MebrixAvatarPicker* m_picker;
    QPushButton* m_later;
    QPushButton* m_accept;
};

// Shows the dialog (window-modal, without blocking the event loop) and returns the chosen key, or
// none for "Later" / closing it.
QCoro::Task<std::optional<QString>> showAvatarWelcomeDialog(
    QWidget* parent, QStringList offeredKeys, QString shownName);

} // namespace mebrix::widgets
