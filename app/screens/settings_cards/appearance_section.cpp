/*
 * Offers the theme modes as tiles with a small painted preview each. A chosen tile sends its code
 * to the settings service; the service's signals then lead back to rebuild(), which derives
 * heading, tiles and selection from the current settings. The section therefore keeps no theme
 * state of its own. A language change takes the same path, since the labels are picked while
 * rebuilding.
 */
#include "screens/settings_cards/appearance_section.h"

#include "l10n/active_language.h"
#include "l10n/l.h"
#include "screens/settings_cards/choice_tiles.h"
#include "settings/settings_service.h"
#include "theme/mebrix_colors.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using settings::ThemeMode;
using namespace Qt::StringLiterals;

namespace {

// A miniature window in the colours of one palette.
void paintThemeSample(QPainter& painter, const QRectF& box, const theme::MebrixColors& colors)
{
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(colors.background);
    painter.drawRoundedRect(box, 6, 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.surfaceRaised);
    painter.drawRoundedRect(
        QRectF(box.left() + 6, box.top() + 6, box.width() * 0.28, box.height() - 12), 3, 3);
    painter.setBrush(colors.text);
    // Starts the text bars 8 to the right of the side panel, which itself begins at 6. In a box
    // 100 wide the panel spans 6 to 34 and the bars start at 42.
    const qreal x = box.left() + box.width() * 0.28 + 14;
    painter.drawRoundedRect(QRectF(x, box.top() + 10, box.width() * 0.4, 5), 2, 2);
    painter.setBrush(colors.textMuted);
    painter.drawRoundedRect(QRectF(x, box.top() + 20, box.width() * 0.3, 4), 2, 2);
    painter.setBrush(colors.accent);
    painter.drawRoundedRect(QRectF(x, box.bottom() - 14, box.width() * 0.18, 7), 3, 3);
}

// The mode is captured by value, so the returned function stays valid after this call. The
// palettes are fetched only when it paints.
ChoiceTile::Preview themePreview(ThemeMode mode)
{
    return [mode](QPainter& painter, const QRectF& box) {
        painter.setRenderHint(QPainter::Antialiasing);
        if (mode != ThemeMode::system) {
            paintThemeSample(painter, box,
                mode == ThemeMode::dark ? theme::MebrixColors::dark() : theme::MebrixColors::light());
            return;
        }
        // Half light, half dark.
        const QRectF left(box.left(), box.top(), box.width() / 2, box.height());
        // Both halves paint the whole sample and differ only in the clip, so their shapes meet
        // exactly at the middle. restore() drops the left clip before the right one is set.
        painter.save();
        painter.setClipRect(left);
        paintThemeSample(painter, box, theme::MebrixColors::light());
        painter.restore();
        // The extra 1 leaves room for the outer half of the border line, which is centred on the
        // box's right edge.
        painter.setClipRect(QRectF(left.right(), box.top(), box.width() / 2 + 1, box.height()));
        paintThemeSample(painter, box, theme::MebrixColors::dark());
    };
}

QString themeLabel(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::system:
        return L::pick(u"Wie System"_s, u"Same as system"_s);
    case ThemeMode::light:
        return L::pick(u"Hell"_s, u"Light"_s);
    case ThemeMode::dark:
        return L::pick(u"Dunkel"_s, u"Dark"_s);
    }
    return {};
}

} // namespace

// Passes false for raised, so the tiles stand without a panel around them.
AppearanceSection::AppearanceSection(settings::SettingsService& settings, QWidget* parent)
    : SettingsCardFrame(false, parent)
    , m_settings(settings)
    , m_tiles(new ChoiceTileRow(this))
{
    setObjectName(u"appearanceSection"_s);
    body()->addWidget(m_tiles);
    connect(m_tiles, &ChoiceTileRow::chosen, this,
        [this](const QString& value) { m_settings.setThemeMode(settings::fromCode<ThemeMode>(value)); });
    connect(&m_settings, &settings::SettingsService::themeModeChanged, this, &AppearanceSection::rebuild);
    connect(&m_settings, &settings::SettingsService::catalogChanged, this, &AppearanceSection::rebuild);
    connect(
        &l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, &AppearanceSection::rebuild);
    rebuild();
}

void AppearanceSection::rebuild()
{
    setHeading(L::pick(u"Darstellung"_s, u"Appearance"_s));
    QList<ChoiceTileRow::Choice> choices;
    // The modes come from the service rather than from the enum, so a narrowed catalogue leaves
    // fewer tiles.
    for (const ThemeMode mode : m_settings.themeModeChoices())
        choices.append({ settings::code(mode), themeLabel(mode), themePreview(mode) });
    m_tiles->setCurrent(settings::code(m_settings.themeMode()));
    m_tiles->setChoices(choices);
    // Reads the heading back, so setHeading() has to run first for the name to be in the current
    // language.
    m_tiles->setAccessibleName(heading()->text());
}

} // namespace mebrix::screens
