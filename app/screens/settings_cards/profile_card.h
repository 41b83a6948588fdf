#pragma once

#include "rights/rights_client.h"
#include "rights/user_rights.h"
#include "screens/settings_cards/card_frame.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <exception>
#include <functional>

class QLabel;

namespace mebrix::controls {
class AppButton;
class AppTextField;
} // namespace mebrix::controls

namespace mebrix::widgets {
class MebrixAvatar;
class MebrixAvatarPicker;
} // namespace mebrix::widgets

namespace mebrix::screens {

// How the account appears to others: avatar, shown name and login name, the display name and the
// animal symbol. Each change is saved on the device at once; the device's answer becomes the
// shell's rights. A device without profiles (its rights carry no user id) shows the controls
// disabled, with a note.
class ProfileCard final : public SettingsCardFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProfileCard)
public:
    using RightsChanged = std::function<void(const rights::UserRights&)>;

    ProfileCard(transport::PinnedConnection connection, rights::UserRights rights,
        RightsChanged rightsChanged, QWidget* parent = nullptr);

    // The shell's rights changed elsewhere: the header follows; the name field keeps what is typed.
    void setRights(const rights::UserRights& rights);
    const rights::UserRights& userRights() const { return m_rights; }

    bool knowsProfiles() const { return m_rights.id.has_value(); }
    bool isSaving() const { return m_saving; }
    bool isSaved() const { return m_saved; }

    widgets::MebrixAvatar* avatar() const { return m_avatar; }
    QLabel* shownName() const { return m_shownName; }
    QLabel* loginName() const { return m_loginName; }
    QLabel* noProfileNote() const { return m_noProfile; }
    controls::AppTextField* displayNameField() const { return m_displayName; }
    controls::AppButton* saveButton() const { return m_save; }
    QLabel* savedNote() const { return m_savedNote; }
    QLabel* failure() const { return m_failure; }
    widgets::MebrixAvatarPicker* avatarPicker() const { return m_picker; }

    static constexpr int maxDisplayNameLength = 80;

    // Saves the typed display name (the button and Enter).
    void saveDisplayName();

private:
    QCoro::Task<> save(rights::ProfileUpdate update);
    void chooseAvatar(const QString& key);
    void retranslate();
    void refresh();

    rights::RightsClient m_client;
    rights::UserRights m_rights;
    RightsChanged m_rightsChanged;
    widgets::MebrixAvatar* m_avatar;
    QLabel* m_shownName;
    QLabel* m_loginName;
    QLabel* m_noProfile;
    controls::AppTextField* m_displayName;
    controls::AppButton* m_save;
    QLabel* m_explanation;
    QLabel* m_savedNote;
    QLabel* m_failure;
    QLabel* m_avatarText;
    widgets::MebrixAvatarPicker* m_picker;
    bool m_saving = false;
    bool m_saved = false;
    std::exception_ptr m_error;
};

} // namespace mebrix::screens
