/*
 * Builds the body widget for one settings section and gives it the object name by which it can be
 * found. The settings store and the user's rights come from their scopes, the connection and the
 * rights callback from the context. The switch either makes a card, leaves the pointer null when a
 * card needs the settings store and there is none, or returns null for sections that the settings
 * screen builds itself. The microphone card is also tied to the recording state, one event loop
 * turn later.
 */
#include "screens/settings/make_settings_card.h"

#include "recording/mic_recorder.h"
#include "screens/settings_cards/appearance_section.h"
#include "screens/settings_cards/language_section.h"
#include "screens/settings_cards/microphone_card.h"
#include "screens/settings_cards/password_card.h"
#include "screens/settings_cards/profile_card.h"
#include "screens/settings_cards/recording_card.h"
#include "screens/shell/recording_scope.h"
#include "screens/shell/rights_scope.h"
#include "settings/settings_scope.h"
#include "system_audio/echo_check.h"

#include <QTimer>

namespace mebrix::screens {

using namespace Qt::StringLiterals;

QWidget* makeSettingsCard(SettingsSection section, const SettingsCardContext& context, QWidget* parent)
{
    settings::SettingsService* settings = settings::SettingsScope::maybeOf();
    // A copy taken once, when the card is made. Later changes reach the profile card through
    // SettingsScreen::refreshRights().
    const rights::UserRights rights = RightsScope::of(parent);
    const transport::PinnedConnection& connection = context.appliance.connection;
    SettingsCardFrame* card = nullptr;
    switch (section) {
    case SettingsSection::profile:
        card = new ProfileCard(connection, rights, context.rightsChanged, parent);
        break;
    case SettingsSection::password:
        card = new PasswordCard(connection, rights.passwordMinLength, parent);
        break;
    case SettingsSection::appearance:
        if (settings)
            card = new AppearanceSection(*settings, parent);
        break;
    case SettingsSection::language:
        if (settings)
            card = new LanguageSection(*settings, parent);
        break;
    case SettingsSection::recording:
        if (settings)
            card = new RecordingCard(*settings, connection, parent);
        break;
    case SettingsSection::microphone:
        if (settings) {
            auto* microphone = new MicrophoneCard(*settings, std::make_unique<recording::QtMicRecorder>(),
                system_audio::createEchoCheckAudio(), parent);
            // A running recording holds the microphone: no echo check meanwhile. The recording scope
            // is found once the screen sits inside the shell.
            QTimer::singleShot(0, microphone, [microphone] {
                // The card is the timer's context object, so this does not run if the card is
                // destroyed first. Without a recording scope the card is simply not tied to any
                // recording.
                RecordingScope* scope = RecordingScope::find(microphone);
                if (!scope)
                    return;
                const auto follow = [microphone, scope] {
                    // The session is looked up at each change instead of being captured, as it may
                    // not exist yet. No session counts as no recording.
                    const recording::RecordingSession* session = scope->existingSession();
                    microphone->setRecordingRunning(session && session->isActive());
                };
                QObject::connect(scope, &RecordingScope::changed, microphone, follow);
                // The connection reports only later changes, so a recording that is already
                // running has to be picked up here.
                follow();
            });
            card = microphone;
        }
        break;
    // Null tells the caller that there is no body from here, which differs from the empty holder
    // below.
    case SettingsSection::device:
    case SettingsSection::technical:
    case SettingsSection::admin:
        return nullptr;
    }
    if (!card) {
        // Without a settings store (never in the app) the section keeps its place, empty.
        auto* holder = new QWidget(parent);
        holder->setObjectName(u"settingsCard-"_s + settingsSectionKey(section));
        return holder;
    }
    card->setObjectName(u"settingsCard-"_s + settingsSectionKey(section));
    // The screen names each section above its body already.
    card->setHeadingVisible(false);
    return card;
}

} // namespace mebrix::screens
