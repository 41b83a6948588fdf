/*
 * Fixes the structure of the settings: which groups there are, which sections belong to them, and
 * the texts and keys that go with both. The functions are stateless lookups over two enums.
 * Membership is written down in both directions, from group to sections and from section back to
 * group, so moving or adding a section means changing both. Labels and hints are picked in the
 * active language at the moment of the call, so a caller that displays one has to ask again after
 * a language change.
 */
#include "screens/settings/settings_sections.h"

#include "l10n/l.h"

namespace mebrix::screens {

using l10n::L;
using namespace Qt::StringLiterals;

QList<SettingsGroup> allSettingsGroups()
{
    return { SettingsGroup::account, SettingsGroup::device, SettingsGroup::other };
}

QList<SettingsSection> settingsSectionsOf(SettingsGroup group)
{
    switch (group) {
    case SettingsGroup::account:
        return { SettingsSection::profile, SettingsSection::password, SettingsSection::appearance,
            SettingsSection::language, SettingsSection::recording };
    case SettingsGroup::device:
        return { SettingsSection::device, SettingsSection::microphone };
    case SettingsGroup::other:
        return { SettingsSection::technical, SettingsSection::admin };
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler with
    // switch warnings on can point out a new group that lacks a case.
    return {};
}

// The inverse of settingsSectionsOf(): microphone is listed under device there, so it has to give
// device here.
SettingsGroup groupOf(SettingsSection section)
{
    switch (section) {
    case SettingsSection::profile:
    case SettingsSection::password:
    case SettingsSection::appearance:
    case SettingsSection::language:
    case SettingsSection::recording:
        return SettingsGroup::account;
    case SettingsSection::device:
    case SettingsSection::microphone:
        return SettingsGroup::device;
    case SettingsSection::technical:
    case SettingsSection::admin:
        break;
    }
    // technical and admin leave the switch by break and end here, as would a value outside the
    // enum.
    return SettingsGroup::other;
}

QString settingsGroupLabel(SettingsGroup group)
{
    switch (group) {
    case SettingsGroup::account:
        return L::pick(u"Ihr Konto"_s, u"Your account"_s);
    case SettingsGroup::device:
        return L::pick(u"Dieses Gerät"_s, u"This device"_s);
    case SettingsGroup::other:
        break;
    }
    return L::pick(u"Weiteres"_s, u"More"_s);
}

QString settingsGroupHint(SettingsGroup group)
{
    switch (group) {
    case SettingsGroup::account:
        return L::pick(u"Folgt Ihnen auf jedes Gerät"_s, u"Follows you to every device"_s);
    case SettingsGroup::device:
        return L::pick(u"Bleibt auf diesem Rechner"_s, u"Stays on this computer"_s);
    case SettingsGroup::other:
        break;
    }
    // An empty text means that the group has no hint; here that is the case for other.
    return {};
}

QString settingsSectionLabel(SettingsSection section)
{
    switch (section) {
    case SettingsSection::profile:
        return L::pick(u"Profil"_s, u"Profile"_s);
    case SettingsSection::password:
        return L::pick(u"Passwort"_s, u"Password"_s);
    case SettingsSection::appearance:
        return L::pick(u"Darstellung"_s, u"Appearance"_s);
    case SettingsSection::language:
        return L::pick(u"Sprache"_s, u"Language"_s);
    case SettingsSection::recording:
        return L::pick(u"Aufnahme"_s, u"Recording"_s);
    case SettingsSection::device:
        return L::pick(u"Geräteverbindung"_s, u"Device connection"_s);
    case SettingsSection::microphone:
        return L::pick(u"Mikrofon"_s, u"Microphone"_s);
    case SettingsSection::technical:
        return L::pick(u"Technische Details"_s, u"Technical details"_s);
    case SettingsSection::admin:
        break;
    }
    // The word is the same in German and English, so it needs no L::pick.
    return u"Administration"_s;
}

// Does not go through L::pick: recording stays "recording" while its label changes between
// "Aufnahme" and "Recording".
QString settingsSectionKey(SettingsSection section)
{
    switch (section) {
    case SettingsSection::profile:
        return u"profile"_s;
    case SettingsSection::password:
        return u"password"_s;
    case SettingsSection::appearance:
        return u"appearance"_s;
    case SettingsSection::language:
        return u"language"_s;
    case SettingsSection::recording:
        return u"recording"_s;
    case SettingsSection::device:
        return u"device"_s;
    case SettingsSection::microphone:
        return u"microphone"_s;
    case SettingsSection::technical:
        return u"technical"_s;
    case SettingsSection::admin:
        break;
    }
    return u"admin"_s;
}

} // namespace mebrix::screens
