/*
 * Shows the connected device with buttons to check the connection, sign out or disconnect, plus a
 * slot for a check report and an error card. The actions are kept as members, and refreshButtons()
 * derives each button's state from them and from the busy and running flags, so the setters change
 * a field and call it. Wording and icons come from retranslate(), which runs on language and theme
 * changes. The card performs none of the actions itself; the owner supplies them and reports
 * progress and failure back.
 */
#include "screens/settings/device_connection_card.h"

#include "controls/app_button.h"
#include "controls/status_badge.h"
#include "friendly_errors/friendly_error.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "screens/common/error_card.h"
#include "screens/settings/settings_icons.h"
#include "screens/shell/shell_icons.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mebrix::screens {

using controls::AppButton;
using controls::AppButtonVariant;
using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

DeviceConnectionCard::DeviceConnectionCard(
    QString deviceName, std::function<void()> signOut, std::function<void()> disconnect, QWidget* parent)
    : SettingsCardFrame(parent)
    , m_signOutAction(std::move(signOut))
    , m_disconnectAction(std::move(disconnect))
    , m_icon(new QLabel(this))
    , m_name(new QLabel(this))
    , m_badge(new controls::StatusBadge(QString(), controls::StatusTone::success, this))
    , m_check(new AppButton(QString(), AppButtonVariant::secondary, this))
    , m_signOut(new AppButton(QString(), AppButtonVariant::secondary, this))
    , m_disconnect(new AppButton(QString(), AppButtonVariant::danger, this))
    , m_reportSlot(new QVBoxLayout)
    , m_note(new QLabel(this))
    , m_error(new ErrorCard(this))
{
    setObjectName(u"deviceConnectionCard"_s);
    // The device's own name: never read as markup.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setText(deviceName);
    m_name->setFont(MebrixTypography::font(TextStyle::TitleMedium));
    m_name->setWordWrap(true);
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_check->setObjectName(u"settingsCheckConnection"_s);
    m_signOut->setObjectName(u"settingsSignOut"_s);
    m_disconnect->setObjectName(u"settingsDisconnect"_s);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_note->setFont(MebrixTypography::font(TextStyle::BodySmall));
    m_note->setProperty("muted", true);
    m_error->hide();

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(m_icon);
    head->addWidget(m_name, 1);
    head->addWidget(m_badge, 0, Qt::AlignVCenter);
    body()->addLayout(head);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(m_check);
    buttons->addWidget(m_signOut);
    buttons->addStretch(1);
    body()->addLayout(buttons);
    auto* danger = new QHBoxLayout;
    danger->addWidget(m_disconnect);
    danger->addStretch(1);
    body()->addLayout(danger);
    m_reportSlot->setContentsMargins(0, 0, 0, 0);
    // The slot is placed while still empty, which fixes the position of a later report between the
    // buttons and the note.
    body()->addLayout(m_reportSlot);
    body()->addWidget(m_note);
    body()->addWidget(m_error);

    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, [this] {
        retranslate();
        // The failure's wording follows the language too.
        if (m_failure)
            setFailure(m_failure);
    });
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this,
        &DeviceConnectionCard::retranslate);
    retranslate();
    refreshButtons();
}

void DeviceConnectionCard::retranslate()
{
    const QColor ink = theme::colors().text;
    // Passing the device pixel ratio keeps the icon sharp on dense screens: 22 logical pixels at a
    // ratio of 2 ask for 44 real ones.
    m_icon->setPixmap(settingsSectionIcon(SettingsSection::device, theme::colors().accent, 22)
                          .pixmap(QSize(22, 22), devicePixelRatioF()));
    m_badge->setLabel(L::pick(u"Vertrauenswürdig"_s, u"Trusted"_s));
    m_check->setLabel(L::pick(u"Verbindung prüfen"_s, u"Check connection"_s));
    m_check->setLeadingIcon(settingsIcon(SettingsIcon::pulse, ink, 18));
    m_signOut->setLabel(L::pick(u"Abmelden"_s, u"Sign out"_s));
    m_signOut->setLeadingIcon(shellIcon(ShellIcon::signOut, ink, 18));
    m_disconnect->setLabel(
        L::pick(u"Verbindung trennen und neu einrichten"_s, u"Disconnect and set up again"_s));
    m_disconnect->setLeadingIcon(settingsIcon(SettingsIcon::unlink, theme::colors().onError, 18));
    m_note->setText(L::pick(
        u"Abmelden wechselt das Konto an diesem Gerät. Verbindung trennen vergisst das Gerät ganz und startet die Einrichtung neu."_s,
        u"Signing out switches the account on this device. Disconnecting forgets the device entirely and starts setup again."_s));
}

// A running check switches off only the check button, which then shows as busy, while signing out
// and disconnecting stay possible. The card's busy state takes the action from all three. Because
// the actions stay in the members, clearing the flags brings the buttons back.
void DeviceConnectionCard::refreshButtons()
{
    // An app button is on exactly while it has an action.
    m_check->setAction(m_busy || m_checkRunning ? AppButton::Action {} : m_checkAction);
    m_check->setBusy(m_checkRunning);
    m_signOut->setAction(m_busy ? AppButton::Action {} : m_signOutAction);
    m_disconnect->setAction(m_busy ? AppButton::Action {} : m_disconnectAction);
}

// Until an action is given here the check button has none and stays off. An action set while the
// card is busy or a check runs is stored and takes effect afterwards.
void DeviceConnectionCard::setCheckAction(std::function<void()> action)
{
    m_checkAction = std::move(action);
    refreshButtons();
}

void DeviceConnectionCard::setCheckRunning(bool running)
{
    m_checkRunning = running;
    refreshButtons();
}

// The card becomes the report's owner and deletes it when another one, or null, takes its place.
void DeviceConnectionCard::setCheckReport(QWidget* report)
{
    // Without this return, passing the current report again would schedule it for deletion and
    // then show it.
    if (m_report == report)
        return;
    if (m_report) {
        m_report->hide();
        // Deferred deletion lets the old report finish code that is still running in it, for
        // instance when one of its signals led here.
        m_report->deleteLater();
    }
    m_report = report;
    if (report) {
        report->setParent(this);
        m_reportSlot->addWidget(report);
        // A widget given a new parent is hidden by Qt, so it has to be shown explicitly.
        report->show();
    }
}

void DeviceConnectionCard::setBusy(bool busy)
{
    m_busy = busy;
    refreshButtons();
}

// A null pointer hides the error card. Taking the failure by value lets the language handler pass
// m_failure itself: the parameter is a copy, so moving it back into the member loses nothing.
void DeviceConnectionCard::setFailure(std::exception_ptr failure)
{
    // Kept as the exception rather than as text, so the message can be worded again in another
    // language.
    m_failure = std::move(failure);
    if (m_failure)
        m_error->setError(friendly_errors::friendlyError(L::active(), m_failure, u"einstellungen"_s));
    m_error->setVisible(bool(m_failure));
}

} // namespace mebrix::screens
