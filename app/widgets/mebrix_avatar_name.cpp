/*
 * Builds an avatar with up to two lines of text beside it and reads both texts back from the
 * labels, so the labels are the one place where this widget holds them.
 */
#include "widgets/mebrix_avatar_name.h"

#include "theme/mebrix_typography.h"
#include "widgets/elided_label.h"
#include "widgets/mebrix_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mebrix::widgets {

MebrixAvatarName::MebrixAvatarName(
    const QString& name, const std::optional<QString>& avatarKey, const QString& secondLine, QWidget* parent)
    : QWidget(parent)
    , m_avatar(new MebrixAvatar(name, avatarKey, 28, this))
    , m_name(new ElidedLabel(name, this))
    , m_second(new ElidedLabel(secondLine, this))
{
    m_name->setFont(theme::MebrixTypography::font(theme::TextStyle::BodyMedium));
    m_second->setFont(theme::MebrixTypography::font(theme::TextStyle::BodySmall));
    m_second->setProperty("muted", true);
    // The label exists even without a second line, so secondLine() can always read it. Hidden, it
    // takes no room in the layout.
    m_second->setVisible(!secondLine.isEmpty());

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    texts->addWidget(m_name);
    texts->addWidget(m_second);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);

    // With an empty second line the comma is left out: "Ada" and "ada1" give "Ada, ada1", "Ada"
    // alone stays "Ada".
    setAccessibleName(secondLine.isEmpty() ? name : name + QStringLiteral(", ") + secondLine);
}

QString MebrixAvatarName::name() const
{
    return m_name->fullText();
}

QString MebrixAvatarName::secondLine() const
{
    return m_second->fullText();
}

} // namespace mebrix::widgets
