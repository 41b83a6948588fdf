/*
 * Shows the account's avatar and names and saves a new display name or symbol. Both edits go
 * through save(), which sends an update holding just the changed value and merges the returned
 * profile into m_rights. From there retranslate() redraws the texts and ends in refresh(), which
 * derives visibility and enabled states from m_rights, m_saving, m_saved and m_error. Rights
 * coming from outside enter through setRights() and take the same drawing path.
 */
#include "screens/settings_cards/profile_card.h"

#include "controls/app_button.h"
#include "controls/app_text_field.h"
#include "friendly_errors/friendly_error.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "screens/settings_cards/card_icons.h"
#include "theme/current_theme.h"
#include "widgets/mebrix_avatar.h"
#include "widgets/mebrix_avatar_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using namespace Qt::StringLiterals;

// m_rights is initialised before the avatar and the picker, which read it. The header's
// declaration order guarantees this and has to stay that way.
ProfileCard::ProfileCard(transport::PinnedConnection connection, rights::UserRights rights,
    RightsChanged rightsChanged, QWidget* parent)
    : SettingsCardFrame(true, parent)
    , m_client(std::move(connection), rights::RightsClient::kTimeout)
    , m_rights(std::move(rights))
    , m_rightsChanged(std::move(rightsChanged))
    , m_avatar(new widgets::MebrixAvatar(m_rights.shownName(), m_rights.avatar, 48, this))
    , m_shownName(settingsCardText(theme::TextStyle::TitleMedium, this))
    , m_loginName(settingsCardText(theme::TextStyle::BodySmall, this, true))
    , m_noProfile(settingsCardText(theme::TextStyle::BodyMedium, this))
    , m_displayName(new controls::AppTextField(this))
    , m_save(new controls::AppButton(QString(), controls::AppButtonVariant::secondary, this))
    , m_explanation(settingsCardText(theme::TextStyle::BodySmall, this, true))
    , m_savedNote(settingsCardText(theme::TextStyle::BodySmall, this))
    , m_failure(settingsCardError(this))
    , m_avatarText(settingsCardText(theme::TextStyle::BodySmall, this, true))
    , m_picker(new widgets::MebrixAvatarPicker(m_rights.avatar, m_rights.avatarChoices, this))
{
    setObjectName(u"profileCard"_s);
    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(m_avatar, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(m_shownName);
    names->addWidget(m_loginName);
    header->addLayout(names, 1);
    body()->addLayout(header);
    m_noProfile->setObjectName(u"noProfileNote"_s);
    body()->addWidget(m_noProfile);

    m_displayName->setObjectName(u"displayName"_s);
    m_displayName->setMaxLength(maxDisplayNameLength);
    // Filled once: empty when the display name is only the login name.
    const QString current = m_rights.displayName.value_or(QString()).trimmed();
    // For the login name "guest", a stored " guest " is trimmed to the same text and leaves the
    // field empty, while "Guest One" is shown as it is.
    m_displayName->setText(current == m_rights.username ? QString() : current);
    m_save->setObjectName(u"saveDisplayName"_s);
    m_save->setIconOnly(true);
    m_displayName->setTrailing({ m_save });
    connect(m_displayName, &controls::AppTextField::submitted, this, &ProfileCard::saveDisplayName);
    body()->addWidget(m_displayName);
    body()->addWidget(m_explanation);
    m_savedNote->setObjectName(u"profileSaved"_s);
    body()->addWidget(m_savedNote);
    m_failure->setObjectName(u"profileFailure"_s);
    body()->addWidget(m_failure);
    body()->addSpacing(6);
    body()->addWidget(m_avatarText);
    m_picker->setObjectName(u"avatarPicker"_s);
    body()->addWidget(m_picker);
    connect(m_picker, &widgets::MebrixAvatarPicker::chosen, this, &ProfileCard::chooseAvatar);
    setTabOrder(m_displayName->lineEdit(), m_save);

    connect(
        &l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, &ProfileCard::retranslate);
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, &ProfileCard::retranslate);
    // Supplies the first texts and, through refresh(), the first visibility of the notes.
    retranslate();
}

// Does not call m_rightsChanged, which is reserved for changes made by this card.
void ProfileCard::setRights(const rights::UserRights& rights)
{
    m_rights = rights;
    m_picker->setCurrent(m_rights.avatar);
    retranslate();
}

void ProfileCard::saveDisplayName()
{
    // The text field stays enabled during a save, so Enter can still arrive here while the button
    // has no action. This check keeps it to one request at a time.
    if (!knowsProfiles() || m_saving)
        return;
    QString name = m_displayName->text().trimmed();
    // An empty field means: shown under the login name.
    if (name.isEmpty())
        name = m_rights.username;
    // Only the name is filled in; the avatar slot stays empty, so the update carries no avatar
    // value.
    save(rights::ProfileUpdate { name, std::nullopt, std::nullopt });
}

void ProfileCard::chooseAvatar(const QString& key)
{
    if (!knowsProfiles() || m_saving)
        return;
    // The choice is shown before the device has answered. If the save fails, save() sets the
    // picker back to the avatar in m_rights.
    m_picker->setCurrent(key);
    save(rights::ProfileUpdate { std::nullopt, key, std::nullopt });
}

QCoro::Task<> ProfileCard::save(rights::ProfileUpdate update)
{
    // The card may be gone when the answer arrives, so each path after the await checks this
    // pointer before it uses a member.
    const QPointer<ProfileCard> self(this);
    m_saving = true;
    // The saved note and the old failure both disappear when a new attempt starts, so what is
    // shown belongs to the latest one.
    m_saved = false;
    m_error = nullptr;
    refresh();
    try {
        // A copy in the coroutine's own frame keeps the client alive for the request even if the
        // card and its m_client are destroyed meanwhile.
        const rights::RightsClient client = m_client;
        auto task = client.updateMe(std::move(update));
        const rights::Profile profile = co_await std::move(task);
        if (!self)
            co_return;
        // The answer is merged into the rights held now, and withProfile() returns a new value, so
        // the result has to be assigned.
        m_rights = m_rights.withProfile(profile);
        // Both flags are set before retranslate(), because refresh() reads them to release the
        // controls and show the note.
        m_saving = false;
        m_saved = true;
        m_picker->setCurrent(m_rights.avatar);
        retranslate();
        // Called last, so the receiver finds the card already updated and no longer saving. The
        // check is needed because calling an empty std::function throws.
        if (m_rightsChanged)
            m_rightsChanged(m_rights);
        co_return;
    } catch (...) {
        if (!self)
            co_return;
        m_error = std::current_exception();
    }
    // Only the failed path comes this far; success has returned above.
    m_saving = false;
    // The symbol shows what the device holds.
    m_picker->setCurrent(m_rights.avatar);
    // Puts the failure on screen by way of refresh() and makes the controls usable again.
    retranslate();
}

void ProfileCard::refresh()
{
    const bool usable = knowsProfiles() && !m_saving;
    // The field depends on profile support alone, so typing can go on during a save. The picker
    // below is locked for that time as well.
    m_displayName->setEnabled(knowsProfiles());
    m_save->setBusy(m_saving);
    // Without an action the button is disabled, which covers both a running save and a device
    // without profiles.
    m_save->setAction(
        usable ? controls::AppButton::Action([this] { saveDisplayName(); }) : controls::AppButton::Action());
    m_picker->setEnabled(usable);
    m_noProfile->setVisible(!knowsProfiles());
    m_savedNote->setVisible(m_saved);
    // The text is made anew on each pass, so a failure that is still shown follows a language
    // change.
    if (m_error)
        m_failure->setText(
            friendly_errors::friendlyError(L::active(), m_error, u"einstellungen"_s).combined());
    m_failure->setVisible(bool(m_error));
}

void ProfileCard::retranslate()
{
    setHeading(L::pick(u"Profil"_s, u"Profile"_s));
    // The avatar, the shown name and the login name are all drawn from m_rights, never from the
    // text field, so unsaved typing does not reach the header.
    m_avatar->setName(m_rights.shownName());
    m_avatar->setAvatarKey(m_rights.avatar);
    m_shownName->setText(m_rights.shownName());
    m_loginName->setText(L::pick(u"Anmeldename"_s, u"Login name"_s) + u": "_s + m_rights.username);
    m_noProfile->setText(
        L::pick(u"Dieses Gerät kennt das Profil noch nicht. Nach dem nächsten Update funktioniert es."_s,
            u"This device does not know profiles yet. It will work after the next update."_s));
    m_displayName->setLabel(L::pick(u"Anzeigename"_s, u"Display name"_s));
    m_save->setLabel(L::pick(u"Speichern"_s, u"Save"_s));
    // The icon carries a theme colour, which is why a theme change runs this method too.
    m_save->setLeadingIcon(cardIcon(CardIcon::save, theme::colors().text));
    m_explanation->setText(L::pick(
        u"So erscheinen Sie in Listen und Projekten. Der Benutzername zum Anmelden bleibt derselbe."_s,
        u"This is how you appear in lists and projects. Your login name stays the same."_s));
    m_savedNote->setText(L::pick(u"Profil gespeichert"_s, u"Profile saved"_s));
    m_avatarText->setText(L::pick(
        u"Ein schlichtes Zeichen, damit man Sie in Listen schneller findet. Kein Foto, keine Übertragung von Bilddaten."_s,
        u"A simple mark so people find you faster in lists. No photo, no image upload."_s));
    refresh();
}

} // namespace mebrix::screens
