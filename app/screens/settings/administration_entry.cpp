/*
 * Builds a settings card with a short muted description and a button that leads to the
 * administration area. The constructor hands the given function straight to the button and keeps
 * no copy, then lays both out in one row. Texts and icon are filled in by retranslate(), at
 * construction and on each language or theme change.
 */
#include "screens/settings/administration_entry.h"

#include "controls/app_button.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "screens/shell/shell_icons.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

AdministrationEntry::AdministrationEntry(std::function<void()> goToAdministration, QWidget* parent)
    : SettingsCardFrame(parent)
    , m_text(new QLabel(this))
    , m_button(new controls::AppButton(QString(), controls::AppButtonVariant::secondary, this))
{
    setObjectName(u"administrationEntry"_s);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(MebrixTypography::font(TextStyle::BodyMedium));
    m_text->setProperty("muted", true);
    m_button->setObjectName(u"settingsAdministration"_s);
    m_button->setAction(std::move(goToAdministration));
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    // The stretch of 1 gives the text all spare width, so it wraps while the button keeps its own
    // size.
    row->addWidget(m_text, 1);
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    body()->addLayout(row);
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &AdministrationEntry::retranslate);
    // A theme change needs the same refresh because the key icon is drawn in the theme's text
    // colour.
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this,
        &AdministrationEntry::retranslate);
    retranslate();
}

void AdministrationEntry::retranslate()
{
    m_text->setText(L::pick(u"Nutzer, Rollen und Projekte verwalten."_s, u"Manage users, roles and projects."_s));
    m_button->setLabel(L::pick(u"Zur Administration"_s, u"Go to administration"_s));
    m_button->setLeadingIcon(shellIcon(ShellIcon::key, theme::colors().text, 18));
}

} // namespace mebrix::screens
