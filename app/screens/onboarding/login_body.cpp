/*
 * Builds the sign-in form and reports the wish to sign in, while the check of the credentials is
 * left to whoever receives signInRequested. Enter in either field and a click on the button all
 * end in that one signal, and the receiver then reads username() and password(). Widgets are
 * created without texts; retranslate() supplies them, at the end of construction and again
 * whenever the language or the pinned state changes.
 */
#include "screens/onboarding/login_body.h"

#include "l10n/l.h"
#include "screens/onboarding/onboarding_card.h"
#include "screens/onboarding/onboarding_style.h"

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
    trust->setContentsMargins(
        OnboardingCard::padding, OnboardingCard::padding, OnboardingCard::padding, OnboardingCard::padding);
    trust->setSpacing(10);
    m_badge = new controls::StatusBadge(QString(), controls::StatusTone::success, trustCard);
    trust->addWidget(m_badge, 0, Qt::AlignLeft);
    m_trustNote = styledLabel(theme::TextStyle::BodyMedium, trustCard);
    trust->addWidget(m_trustNote);
    layout->addWidget(trustCard);

    auto* fieldsCard = new OnboardingCard(this);
    auto* fields = new QVBoxLayout(fieldsCard);
    fields->setContentsMargins(
        OnboardingCard::padding, OnboardingCard::padding, OnboardingCard::padding, OnboardingCard::padding);
    fields->setSpacing(14);
    m_username = new controls::AppTextField(fieldsCard);
    // User names are taken literally, so the on-screen keyboard is asked not to capitalise or
    // complete them.
    m_username->lineEdit()->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    fields->addWidget(m_username);
    m_password = new controls::AppTextField(fieldsCard);
    m_password->setObscured(true);
    fields->addWidget(m_password);
    m_signIn = styledButton(controls::AppButtonVariant::primary, fieldsCard);
    fields->addSpacing(2);
    fields->addWidget(m_signIn);
    layout->addWidget(fieldsCard);

    // The tab order links the inner line edits, since these take the keyboard focus, and it is set
    // once all of them exist.
    setTabOrder(usernameField(), passwordField());
    setTabOrder(passwordField(), m_signIn);

    // Enter in the user name moves on to an empty password instead of submitting. With a password
    // present it signs in, but only while the button is enabled, so Enter can't get past a
    // disabled button.
    connect(m_username, &controls::AppTextField::submitted, this, [this] {
        if (m_password->text().isEmpty())
            passwordField()->setFocus(Qt::TabFocusReason);
        else if (m_signIn->isEnabled())
            Q_EMIT signInRequested();
    });
    connect(m_password, &controls::AppTextField::submitted, this, [this] {
        if (m_signIn->isEnabled())
            Q_EMIT signInRequested();
    });
    connect(m_signIn, &controls::AppButton::clicked, this, &LoginBody::signInRequested);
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
    m_password->setText(QString());
}

// The flag selects only the wording of the trust note, so an unchanged value needs no new texts.
void LoginBody::setJustPinned(bool justPinned)
{
    if (justPinned == m_justPinned)
        return;
    m_justPinned = justPinned;
    retranslate();
}

void LoginBody::setBusy(bool busy)
{
    m_username->setEnabled(!busy);
    m_password->setEnabled(!busy);
    m_signIn->setBusy(busy);
}

// Touches labels only, never the typed contents, so it may run while the user is filling in the
// form.
void LoginBody::retranslate()
{
    m_badge->setLabel(L::pick(u"Sicher verbunden"_s, u"Securely connected"_s));
    // The accessible name is copied from the label and has to be set after it, or a screen reader
    // would keep the previous language.
    m_badge->setAccessibleName(m_badge->label());
    m_trustNote->setText(
        m_justPinned ? L::pick(
            u"Das Gerät wurde als vertrauenswürdig gespeichert. Beim nächsten Start verbindet sich die App "
            u"von selbst."_s,
            u"The device has been stored as trusted. The app will connect on its own the next time it starts."_s)
                     : L::pick(u"Das Gerät ist bekannt und hat sich ausgewiesen."_s,
                         u"The device is known and has proven its identity."_s));
    m_username->setLabel(L::pick(u"Nutzername"_s, u"User name"_s));
    m_password->setLabel(L::pick(u"Passwort"_s, u"Password"_s));
    m_signIn->setLabel(L::pick(u"Anmelden"_s, u"Sign in"_s));
}

void LoginBody::focusFirstField()
{
    // A name of blanks counts as missing here, although username() hands it out untrimmed.
    if (m_username->text().trimmed().isEmpty())
        usernameField()->setFocus(Qt::OtherFocusReason);
    else
        passwordField()->setFocus(Qt::OtherFocusReason);
}

} // namespace mebrix::screens
