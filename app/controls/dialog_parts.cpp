/*
 * Creates the layouts and labels that dialogs put together, with shared margins, spacing and
 * fonts.
 */
#include "controls/dialog_parts.h"

#include "theme/mebrix_typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mebrix::controls::dialog_parts {

using theme::MebrixTypography;
using theme::TextStyle;

QVBoxLayout* column(QWidget* card)
{
    // Passing the card installs the layout on it, so the card must not have one yet.
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(14);
    return layout;
}

QLabel* title(const QString& text, QWidget* parent)
{
    // Plain text shows markup characters in the title literally.
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(MebrixTypography::font(TextStyle::TitleMedium));
    return label;
}

QLabel* body(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(MebrixTypography::font(TextStyle::BodyMedium));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The row has no parent; the caller must add it to a layout, which then owns it.
QHBoxLayout* buttonRow()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 6, 0, 0);
    row->setSpacing(8);
    // The leading stretch pushes buttons added later to the right.
    row->addStretch(1);
    return row;
}

} // namespace mebrix::controls::dialog_parts
