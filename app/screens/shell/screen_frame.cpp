/*
 * Lays out the common frame of a screen: back link, title, subtitle and a content column, all
 * inside one centred column of limited width. The constructor builds every part once, with the
 * back link and subtitle hidden. The setters then change texts and show or hide those two by
 * whether their text is empty.
 */
#include "screens/shell/screen_frame.h"

#include "controls/app_button.h"
#include "screens/shell/shell_icons.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mebrix::screens {

using theme::MebrixTypography;
using theme::TextStyle;

ScreenFrame::ScreenFrame(int maxWidth, QWidget* parent)
    : QWidget(parent)
    , m_back(new controls::AppButton(QString(), controls::AppButtonVariant::text))
    , m_title(new QLabel)
    , m_subtitle(new QLabel)
    , m_content(new QVBoxLayout)
{
    auto* centring = new QHBoxLayout(this);
    centring->setContentsMargins(32, 24, 32, 0);
    auto* column = new QWidget(this);
    column->setMaximumWidth(maxWidth);
    centring->addStretch(1);
    // With stretches 1:100:1 the column takes nearly all the width until its maximum stops it. For
    // a maximum of 820, an inner width of 408 gives it 400 and each side 4; an inner width of 1020
    // gives it 820 and each side 100.
    centring->addWidget(column, 100);
    centring->addStretch(1);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_back->setParent(column);
    m_back->setVisible(false);
    auto* backRow = new QHBoxLayout;
    backRow->setContentsMargins(0, 0, 0, 0);
    backRow->addWidget(m_back);
    backRow->addStretch(1);
    layout->addLayout(backRow);

    m_title->setParent(column);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(MebrixTypography::font(TextStyle::DisplaySmall));
    m_title->setAccessibleName(QString());
    layout->addWidget(m_title);
    m_subtitle->setParent(column);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    m_subtitle->setFont(MebrixTypography::font(TextStyle::BodyMedium));
    m_subtitle->setProperty("muted", true);
    m_subtitle->setVisible(false);
    // These gaps stay when the subtitle is hidden, so the content then starts 4 + 20 = 24 pixels
    // below the title.
    layout->addSpacing(4);
    layout->addWidget(m_subtitle);
    layout->addSpacing(20);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(12);
    // The stretch hands the content the height left over, and adding the layout here passes its
    // ownership on.
    layout->addLayout(m_content, 1);
}

void ScreenFrame::setTitle(const QString& title)
{
    m_title->setText(title);
}

void ScreenFrame::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void ScreenFrame::setBackLink(const QString& label, std::function<void()> action)
{
    m_back->setLabel(label);
    // The icon is made anew on each call, in the text colour the theme has at that moment.
    m_back->setLeadingIcon(shellIcon(ShellIcon::back, theme::colors().text, 18));
    m_back->setAction(std::move(action));
    m_back->setVisible(!label.isEmpty());
}

QFrame* dividerLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    // QFrame's own border is off; the line is the one-pixel strip itself.
    line->setFrameShape(QFrame::NoFrame);
    line->setProperty("divider", true);
    line->setFixedHeight(1);
    return line;
}

} // namespace mebrix::screens
