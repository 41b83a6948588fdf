/*
 * Builds the page for a signed-in user, with the user name and device name in a card, and runs the
 * sign-out from its button. The constructor lays out the widgets and leaves the translated texts
 * to retranslate(), which runs once at the end of construction and again on a language change. A
 * click goes through signOut() to the coroutine runSignOut(), which holds m_busy while the pairing
 * service works. It ends in signedOut(), in an error text below the button, or silently when the
 * widget has been destroyed in the meantime.
 */
#include "screens/signed_in_placeholder.h"

#include "friendly_errors/friendly_error.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "screens/onboarding/onboarding_card.h"
#include "screens/onboarding/onboarding_style.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"
#include "theme/current_theme.h"
#include "widgets/mebrix_avatar.h"
#include "widgets/mebrix_face.h"
#include "widgets/mebrix_logo.h"

#include <QGridLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace mebrix::screens {

using namespace Qt::StringLiterals;
using l10n::L;

SignedInPlaceholder::SignedInPlaceholder(
    ConnectedAppliance appliance, pairing::PairingService pairing, QWidget* parent)
    : QWidget(parent)
    , m_appliance(std::move(appliance))
    , m_pairing(std::move(pairing))
{
    setObjectName(u"signedIn"_s);
    auto* centring = new QHBoxLayout(this);
    centring->setContentsMargins(24, 32, 24, 32);
    auto* column = new QWidget(this);
    column->setMaximumWidth(460);
    centring->addStretch(1);
    // The stretch of 100 against 1 on either side gives the column nearly the whole width until it
    // reaches its maximum of 460; what is left is then shared by the sides. A page 1000 wide has
    // 952 inside the margins, so the column gets 460 and each side 246.
    centring->addWidget(column, 100);
    centring->addStretch(1);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(new widgets::MebrixFace(104, false, column), 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    m_title = styledLabel(theme::TextStyle::DisplaySmall, column);
    m_title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_title);
    layout->addSpacing(20);

    auto* card = new OnboardingCard(column);
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(
        OnboardingCard::padding, OnboardingCard::padding, OnboardingCard::padding, OnboardingCard::padding);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(14);
    auto* avatar = new widgets::MebrixAvatar(m_appliance.username, std::nullopt, 40, card);
    grid->addWidget(avatar, 0, 0, Qt::AlignVCenter);
    auto* userColumn = new QVBoxLayout;
    userColumn->setSpacing(2);
    m_userCaption = styledLabel(theme::TextStyle::BodySmall, card, true);
    m_user = styledLabel(theme::TextStyle::TitleMedium, card);
    m_user->setText(m_appliance.username);
    m_user->setTextInteractionFlags(Qt::TextSelectableByMouse);
    userColumn->addWidget(m_userCaption);
    userColumn->addWidget(m_user);
    grid->addLayout(userColumn, 0, 1);

    auto* deviceIcon = new QLabel(card);
    deviceIcon->setFixedSize(40, 40);
    deviceIcon->setAlignment(Qt::AlignCenter);
    deviceIcon->setPixmap(
        onboardingPixmap(OnboardingIcon::shield, theme::colors().success, 26, devicePixelRatioF()));
    grid->addWidget(deviceIcon, 1, 0, Qt::AlignVCenter);
    auto* deviceColumn = new QVBoxLayout;
    deviceColumn->setSpacing(2);
    m_deviceCaption = styledLabel(theme::TextStyle::BodySmall, card, true);
    m_device = styledLabel(theme::TextStyle::TitleMedium, card);
    m_device->setText(m_appliance.name());
    m_device->setTextInteractionFlags(Qt::TextSelectableByMouse);
    deviceColumn->addWidget(m_deviceCaption);
    deviceColumn->addWidget(m_device);
    grid->addLayout(deviceColumn, 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addWidget(card);
    layout->addSpacing(18);

    m_signOut = styledButton(controls::AppButtonVariant::secondary, column);
    m_signOut->setMinimumHeight(40);
    layout->addWidget(m_signOut);
    layout->addSpacing(10);
    m_error = styledLabel(theme::TextStyle::BodySmall, column);
    m_error->setProperty("role", u"error"_s);
    // A hidden label takes no room in the layout, so the column grows by the error line when a
    // sign-out fails.
    m_error->setVisible(false);
    layout->addWidget(m_error);
    layout->addStretch(2);

    connect(m_signOut, &controls::AppButton::clicked, this, &SignedInPlaceholder::signOut);
    // Passing this as the context ends the connection with the widget; the language object is a
    // singleton and outlives it.
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &SignedInPlaceholder::retranslate);
    retranslate();
}

void SignedInPlaceholder::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Focus is requested from the event loop, after the show handling has finished. With this as
    // the context the call is dropped if the widget dies first, and the conditions are tested at
    // that later moment because a sign-out may have started by then.
    QTimer::singleShot(0, this, [this] {
        if (!m_busy && m_signOut->isVisible())
            m_signOut->setFocus(Qt::OtherFocusReason);
    });
}

void SignedInPlaceholder::retranslate()
{
    m_title->setText(L::pick(u"Angemeldet"_s, u"Signed in"_s));
    m_userCaption->setText(L::pick(u"Nutzer"_s, u"User"_s));
    m_deviceCaption->setText(L::pick(u"Sicher verbunden mit"_s, u"Securely connected to"_s));
    m_signOut->setLabel(L::pick(u"Abmelden"_s, u"Sign out"_s));
}

void SignedInPlaceholder::signOut()
{
    // signOut() is public, so the busy look of the button alone would not stop a second request
    // while one is running.
    if (m_busy)
        return;
    // The returned task is dropped on purpose: the coroutine starts at once and carries on by
    // itself after its first suspension.
    runSignOut();
}

QCoro::Task<> SignedInPlaceholder::runSignOut()
{
    m_busy = true;
    m_signOut->setBusy(true);
    // Done before the first suspension, while the widget certainly exists. maybeOf() lets the page
    // work without an installed settings service.
    if (settings::SettingsService* service = settings::SettingsScope::maybeOf())
        service->forgetAccount();
    // The widget can be deleted while the request is running. Both locals live in the coroutine
    // frame: the guarded pointer tells afterwards whether members may be touched, and the copied
    // service stays valid during the await even if m_pairing is gone.
    const QPointer<SignedInPlaceholder> self(this);
    const pairing::PairingService pairing = m_pairing;
    std::exception_ptr failure;
    try {
        co_await pairing.signOut(m_appliance.peer);
    } catch (...) {
        // The failure is kept and handled further down, so that one check of the widget's
        // existence covers success and failure alike.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // The session is still stored: a fresh launch gate would sign the user straight back in.
        m_busy = false;
        // Releasing both the flag and the button allows another attempt.
        m_signOut->setBusy(false);
        m_error->setText(friendly_errors::friendlyError(L::active(), failure, u"einstellungen"_s).combined());
        m_error->setVisible(true);
        co_return;
    }
    // m_busy stays set on success, so further calls of signOut() do nothing while the receiver
    // replaces this page.
    Q_EMIT signedOut();
}

} // namespace mebrix::screens
