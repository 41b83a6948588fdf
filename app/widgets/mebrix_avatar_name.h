#pragma once

#include <QWidget>
#include <optional>

namespace mebrix::widgets {

class ElidedLabel;
class MebrixAvatar;

// An avatar (28) beside the name on one line and an optional second line (the user name, say).
class MebrixAvatarName final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MebrixAvatarName)
public:
    MebrixAvatarName(const QString& name, const std::optional<QString>& avatarKey,
        const QString& secondLine = {}, QWidget* parent = nullptr);

    QString name() const;
    QString secondLine() const;

private:
    MebrixAvatar* m_avatar;
    ElidedLabel* m_name;
    ElidedLabel* m_second;
};

} // namespace mebrix::widgets
