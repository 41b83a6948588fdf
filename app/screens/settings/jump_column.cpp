/*
 * Paints and runs the clickable list of settings sections, grouped under small titles. A click on
 * an entry only reports its section through the callback given to the column; the highlight moves
 * when the owner calls setCurrent(), which passes the section on to the entries. Each entry draws
 * itself from its current, hover, pressed and focus state, reading the theme colours at paint
 * time. Texts are set again when the language changes, and a theme change needs no more than a
 * repaint.
 */
#include "screens/settings/jump_column.h"

#include "l10n/active_language.h"
#include "screens/settings/settings_icons.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace mebrix::screens {

using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

namespace {
constexpr int entryHeight = 36;
constexpr int entryIcon = 18;
} // namespace

JumpEntry::JumpEntry(SettingsSection section, QWidget* parent)
    : QAbstractButton(parent)
    , m_section(section)
{
    setObjectName(u"jump-"_s + settingsSectionKey(section));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(MebrixTypography::font(TextStyle::BodyMedium));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    retranslate();
}

void JumpEntry::retranslate()
{
    setText(settingsSectionLabel(m_section));
    update();
}

// An unchanged state returns early, so JumpColumn::setCurrent() can call this on each entry and
// only the two that change get repainted.
void JumpEntry::setCurrent(bool current)
{
    if (m_current == current)
        return;
    m_current = current;
    update();
}

QSize JumpEntry::sizeHint() const
{
    // Left inset, icon, gap, label and right inset: a label 100 pixels wide gives 12 + 18 + 10 +
    // 100 + 12 = 152 by 36. The first three terms must match the offsets used in paintEvent().
    return { 12 + entryIcon + 10 + fontMetrics().horizontalAdvance(text()) + 12, entryHeight };
}

void JumpEntry::paintEvent(QPaintEvent*)
{
    const theme::MebrixColors& colors = theme::colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The current entry keeps its accent tint while hovered or pressed, since the brush is chosen
    // by m_current first. The focus ring below is separate and can lie on top of either fill.
    if (m_current || m_hovered || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_current ? theme::withOpacity(colors.accent, 0.14) : colors.surfaceRaised);
        painter.drawRoundedRect(box, 8, 8);
    }
    if (hasFocus()) {
        painter.setPen(QPen(colors.accent, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 8, 8);
    }
    const QColor ink = m_current ? colors.accent : colors.text;
    const QIcon icon = settingsSectionIcon(m_section, m_current ? colors.accent : colors.textMuted, entryIcon);
    icon.paint(&painter, QRect(12, (height() - entryIcon) / 2, entryIcon, entryIcon));
    QFont font = this->font();
    if (m_current)
        font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(ink);
    // In the column an entry is 208 wide (232 less the 24 margin), so the text starts at 40 and
    // has 208 - 40 - 8 = 160 pixels. Eliding measures with the local font, because the current
    // entry is drawn bolder and therefore wider than the widget's own font.
    const QRect textBox(12 + entryIcon + 10, 0, width() - (12 + entryIcon + 10) - 8, height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(font).elidedText(text(), Qt::ElideRight, textBox.width()));
}

void JumpEntry::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter click on key press and stop here; other keys, Space among them, are left to
    // QAbstractButton.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void JumpEntry::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void JumpEntry::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

JumpColumn::JumpColumn(std::function<void(SettingsSection)> chosen, QWidget* parent)
    : QWidget(parent)
    , m_chosen(std::move(chosen))
{
    setObjectName(u"settingsJumpColumn"_s);
    setFixedWidth(columnWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 24, 0);
    layout->setSpacing(2);
    bool first = true;
    for (const SettingsGroup group : allSettingsGroups()) {
        if (!first)
            layout->addSpacing(14);
        first = false;
        auto* title = new QLabel(this);
        title->setTextFormat(Qt::PlainText);
        title->setFont(MebrixTypography::font(TextStyle::BodySmall));
        title->setProperty("muted", true);
        title->setContentsMargins(12, 0, 0, 4);
        layout->addWidget(title);
        m_groupTitles.insert(group, title);
        for (const SettingsSection section : settingsSectionsOf(group)) {
            auto* entry = new JumpEntry(section, this);
            // The section is captured by value, so each connection keeps the one it was made for.
            // An empty callback makes the click do nothing.
            connect(entry, &QAbstractButton::clicked, this, [this, section] {
                if (m_chosen)
                    m_chosen(section);
            });
            layout->addWidget(entry);
            m_entries.insert(section, entry);
        }
    }
    layout->addStretch(1);
    // Hidden until setAdminShown(true). The lookup is not checked for null, so the groups must
    // list the admin section.
    m_entries.value(SettingsSection::admin)->hide();
    setCurrent(SettingsSection::profile);
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, &JumpColumn::retranslate);
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
    // The group titles have no text before this call; the entries already set theirs when they
    // were made.
    retranslate();
}

void JumpColumn::retranslate()
{
    for (auto it = m_groupTitles.cbegin(); it != m_groupTitles.cend(); ++it)
        it.value()->setText(settingsGroupLabel(it.key()).toUpper());
    for (JumpEntry* entry : std::as_const(m_entries))
        entry->retranslate();
}

void JumpColumn::setCurrent(SettingsSection section)
{
    for (JumpEntry* entry : std::as_const(m_entries))
        entry->setCurrent(entry->section() == section);
}

void JumpColumn::setAdminShown(bool shown)
{
    m_entries.value(SettingsSection::admin)->setVisible(shown);
}

// isHidden() asks whether an entry was hidden explicitly, so the list is right even while the
// column itself is not on screen. The order is that of the map's keys.
QList<JumpEntry*> JumpColumn::shownEntries() const
{
    QList<JumpEntry*> shown;
    for (JumpEntry* entry : m_entries) {
        if (!entry->isHidden())
            shown.append(entry);
    }
    return shown;
}

} // namespace mebrix::screens
