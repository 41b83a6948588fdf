#include "screens/onboarding/login_body.h"

#include "l10n/l.h"
#include "screens/onboarding/busy_indicator.h"
#include "screens/onboarding/onboarding_card.h"
#include "screens/onboarding/onboarding_style.h"
#include "theme/current_theme.h"
#include "theme/theme_style_sheet.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace mebrix::screens {

using namespace Qt::StringLiterals;
using l10n::L;

LoginBody::LoginBody(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(14);

    auto* trustCard = new OnboardingCard(this);
    auto* trust = new QVBoxLayout(trustCard);
    trust->setContentsMargins(OnboardingCard::padding, OnboardingCard::padding, OnboardingCard::padding, OnboardingCard::padding);
    trust->setSpacing(10);
    m_badge = styledLabel(theme::TextStyle::LabelLarge, trustCard);
    m_badge->setWordWrap(false);
    trust->addWidget(m_badge, 0, Qt::AlignLeft);
    m_trustNote = styledLabel(theme::TextStyle::BodyMedium, trustCard);
    trust->addWidget(m_trustNote);
    layout->addWidget(trustCard);

    auto* fieldsCard = new OnboardingCard(this);
    auto* fields = new QVBoxLayout(fieldsCard);
    fields->setContentsMargins(OnboardingCard::padding, OnboardingCard::padding, OnboardingCard::padding, OnboardingCard::padding);
    fields->setSpacing(6);
    m_usernameLabel = styledLabel(theme::TextStyle::LabelLarge, fieldsCard);
    m_username = new QLineEdit(fieldsCard);
    m_username->setMinimumHeight(40);
    m_username->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_usernameLabel->setBuddy(m_username);
    fields->addWidget(m_usernameLabel);
    fields->addWidget(m_username);
    fields->addSpacing(8);
    m_passwordLabel = styledLabel(theme::TextStyle::LabelLarge, fieldsCard);
    m_password = new QLineEdit(fieldsCard);
    m_password->setMinimumHeight(40);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_passwordLabel->setBuddy(m_password);
    fields->addWidget(m_passwordLabel);
    fields->addWidget(m_password);
    fields->addSpacing(12);
    m_signIn = styledButton(ButtonVariant::primary, fieldsCard);
    m_signIn->setMinimumHeight(40);
    fields->addWidget(m_signIn);
    layout->addWidget(fieldsCard);

    setTabOrder(m_username, m_password);
    setTabOrder(m_password, m_signIn);

    connect(m_username, &QLineEdit::returnPressed, this, [this] {
        if (m_password->text().isEmpty())
            m_password->setFocus(Qt::TabFocusReason);
        else if (m_signIn->isEnabled())
            Q_EMIT signInRequested();
    });
    connect(m_password, &QLineEdit::returnPressed, this, [this] {
        if (m_signIn->isEnabled())
            Q_EMIT signInRequested();
    });
    connect(m_signIn, &QPushButton::clicked, this, &LoginBody::signInRequested);
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, &LoginBody::refreshBadge);
    refreshBadge();
    retranslate();
}

QString LoginBody::username() const
{
    return m_username->text();
}

QString LoginBody::password() const
{
    return m_password->text();
}

void LoginBody::clearPassword()
{
    m_password->clear();
}

void LoginBody::setJustPinned(bool justPinned)
{
    m_justPinned = justPinned;
    retranslate();
}

void LoginBody::setBusy(bool busy)
{
    m_username->setEnabled(!busy);
    m_password->setEnabled(!busy);
    setButtonBusy(m_signIn, busy);
}

void LoginBody::retranslate()
{
    m_badge->setText(u"\u25CF  "_s + L::pick(u"Sicher verbunden"_s, u"Securely connected"_s));
    m_badge->setAccessibleName(L::pick(u"Sicher verbunden"_s, u"Securely connected"_s));
    m_trustNote->setText(m_justPinned
            ? L::pick(u"Das Gerät wurde als vertrauenswürdig gespeichert. Beim nächsten Start verbindet sich die App "
                      u"von selbst."_s,
                u"The device has been stored as trusted. The app will connect on its own the next time it starts."_s)
            : L::pick(u"Das Gerät ist bekannt und hat sich ausgewiesen."_s,
                u"The device is known and has proven its identity."_s));
    m_usernameLabel->setText(L::pick(u"Nutzername"_s, u"User name"_s));
    m_passwordLabel->setText(L::pick(u"Passwort"_s, u"Password"_s));
    m_signIn->setText(L::pick(u"Anmelden"_s, u"Sign in"_s));
}

void LoginBody::focusFirstField()
{
    if (m_username->text().trimmed().isEmpty())
        m_username->setFocus(Qt::OtherFocusReason);
    else
        m_password->setFocus(Qt::OtherFocusReason);
}

void LoginBody::refreshBadge()
{
    const theme::MebrixTheme& tokens = theme::tokens();
    const QColor success = tokens.colors.success;
    m_badge->setStyleSheet(u"QLabel { color: %1; background-color: %2; border-radius: 12px; padding: 4px 12px; }"_s.arg(
        theme::cssColor(success), theme::cssColor(theme::withOpacity(success, tokens.dark ? 0.18 : 0.12))));
}

} // namespace mebrix::screens
