#pragma once

#include <QWidget>
#include <optional>

namespace mebrix::widgets {

class ElidedLabel;

// A name of more than 16 characters cut to its first 15, trailing blanks removed, plus "…".
QString shortOwnerName(const QString& name);

// Who recorded a meeting: avatar (16) and name on one line, the full name in the tooltip.
class MeetingOwnerTag final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingOwnerTag)
public:
    MeetingOwnerTag(const QString& name, const std::optional<QString>& avatarKey, bool shortName = false,
        QWidget* parent = nullptr);

    QString shownName() const;

private:
    void retranslate();

    QString m_name;
    ElidedLabel* m_label;
};

} // namespace mebrix::widgets
