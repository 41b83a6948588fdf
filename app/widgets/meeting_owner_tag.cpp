/*
 * Shows an owner's avatar and name in one row. The name may be shortened for the label, while the
 * tooltip and the accessible name are built from the full one and rebuilt when the language
 * changes.
 */
#include "widgets/meeting_owner_tag.h"

#include "l10n/active_language.h"
#include "l10n/l.h"
#include "theme/mebrix_typography.h"
#include "widgets/elided_label.h"
#include "widgets/mebrix_avatar.h"

#include <QHBoxLayout>

namespace mebrix::widgets {

QString shortOwnerName(const QString& name)
{
    constexpr int kLimit = 16;
    if (name.size() <= kLimit)
        return name;
    // Cutting to 15 leaves room for the ellipsis, so the result is at most 16 long. If only the
    // 15th character is a blank, 14 plus the ellipsis remain.
    QString cut = name.left(kLimit - 1);
    while (!cut.isEmpty() && cut.back().isSpace())
        cut.chop(1);
    return cut + QStringLiteral("…");
}

MeetingOwnerTag::MeetingOwnerTag(
    const QString& name, const std::optional<QString>& avatarKey, bool shortName, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_label(new ElidedLabel(shortName ? shortOwnerName(name) : name, this))
{
    m_label->setFont(theme::MebrixTypography::font(theme::TextStyle::BodySmall));
    m_label->setProperty("muted", true);
    // The tag's own tooltip (with the full name) covers the label.
    m_label->setFullTextTip(false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new MebrixAvatar(name, avatarKey, 16, this), 0, Qt::AlignVCenter);
    row->addWidget(m_label, 1);
    retranslate();
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &MeetingOwnerTag::retranslate);
}

// Gives the cut name if the tag was made with shortName.
QString MeetingOwnerTag::shownName() const
{
    return m_label->fullText();
}

void MeetingOwnerTag::retranslate()
{
    const QString tip
        = l10n::L::pick(QStringLiteral("Aufgenommen von "), QStringLiteral("Recorded by ")) + m_name;
    // The owner's name comes from the device: shown as text, never as markup.
    setToolTip(tip.toHtmlEscaped());
    // Accessible text is not parsed as markup, so it takes the unescaped tip.
    setAccessibleName(tip);
}

} // namespace mebrix::widgets
