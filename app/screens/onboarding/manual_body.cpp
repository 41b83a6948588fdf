/*
 * Collects an address, a fingerprint and an optional certificate name for a connection without the
 * search. Nothing is parsed here: Enter in any of the fields or a click on the button emits
 * submitRequested, the receiver reads the three texts, and a complaint comes back through
 * setInputError(). setBusy() locks the form during an attempt, and retranslate() writes every
 * visible label and hint, which is why the constructor ends with it.
 */
#include "screens/onboarding/manual_body.h"

#include "friendly_errors/manual_input_message.h"
#include "l10n/l.h"
#include "screens/onboarding/no_device_body.h"
#include "screens/onboarding/onboarding_card.h"
#include "screens/onboarding/onboarding_style.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace mebrix::screens {

using namespace Qt::StringLiterals;
using l10n::L;

// Taken from friendly_errors rather than written out again, so the hint under the address field
// and that module share one example.
QString ManualBody::addressExample()
{
    return friendly_errors::manualAddressExample();
}

ManualBody::ManualBody(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(14);

    auto* introCard = new OnboardingCard(this);
    auto* introLayout = new QVBoxLayout(introCard);
    introLayout->setContentsMargins(
        OnboardingCard::padding, OnboardingCard::padding, OnboardingCard::padding, OnboardingCard::padding);
    introLayout->setSpacing(6);
    m_intro = styledLabel(theme::TextStyle::BodyMedium, introCard);
    m_introNote = styledLabel(theme::TextStyle::BodySmall, introCard, true);
    introLayout->addWidget(m_intro);
    introLayout->addWidget(m_introNote);
    layout->addWidget(introCard);

    auto* fieldsCard = new OnboardingCard(this);
    auto* fields = new QVBoxLayout(fieldsCard);
    fields->setContentsMargins(
        OnboardingCard::padding, OnboardingCard::padding, OnboardingCard::padding, OnboardingCard::padding);
    fields->setSpacing(14);
    m_heading = styledLabel(theme::TextStyle::TitleMedium, fieldsCard);
    fields->addWidget(m_heading);

    m_address = new controls::AppTextField(fieldsCard);
    // These hints shape on-screen keyboards only; they do not validate, so other characters can
    // still arrive by pasting.
    m_address->lineEdit()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    fields->addWidget(m_address);

    m_fingerprint = new controls::AppTextField(fieldsCard);
    // A fixed character width makes a long fingerprint easier to compare by eye. The style hint
    // lets Qt choose another monospaced font where this family is not installed, and the size
    // follows the theme's small body text.
    QFont mono(QStringLiteral("IBM Plex Mono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(theme::MebrixTypography::metrics(theme::TextStyle::BodySmall).pixelSize);
    m_fingerprint->lineEdit()->setFont(mono);
    m_fingerprint->lineEdit()->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    fields->addWidget(m_fingerprint);

    m_certificateName = new controls::AppTextField(fieldsCard);
    m_certificateName->lineEdit()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    fields->addWidget(m_certificateName);

    m_connect = styledButton(controls::AppButtonVariant::primary, fieldsCard);
    // Comes on top of the layout's spacing of 14, so the button stands 16 pixels below the last
    // field.
    fields->addSpacing(2);
    fields->addWidget(m_connect);
    layout->addWidget(fieldsCard);

    m_back = styledButton(controls::AppButtonVariant::text, this, OnboardingIcon::back);
    layout->addWidget(m_back, 0, Qt::AlignHCenter);

    // Each call links one pair, so the chain must be given in order: address, fingerprint,
    // certificate name, connect, back. A field added to the form needs its own link here.
    setTabOrder(addressField(), fingerprintField());
    setTabOrder(fingerprintField(), certificateNameField());
    setTabOrder(certificateNameField(), m_connect);
    setTabOrder(m_connect, m_back);

    // Enter in any field connects: the first two are all most people need.
    for (controls::AppTextField* field : { m_address, m_fingerprint, m_certificateName })
        connect(field, &controls::AppTextField::submitted, this, [this] {
            // Enter follows the button's state, so a disabled button blocks the keyboard way too.
            if (m_connect->isEnabled())
                Q_EMIT submitRequested();
        });
    connect(m_connect, &controls::AppButton::clicked, this, &ManualBody::submitRequested);
    connect(m_back, &controls::AppButton::clicked, this, &ManualBody::backRequested);
    retranslate();
}

// This getter and the two below add no trimming or normalising, so the receiver has to cope with
// blanks around the input and with colons inside the fingerprint.
QString ManualBody::address() const
{
    return m_address->text();
}

QString ManualBody::fingerprint() const
{
    return m_fingerprint->text();
}

QString ManualBody::certificateName() const
{
    return m_certificateName->text();
}

// The form has a single message place, owned by the last field, whichever input the message is
// about. An unchanged message is not set again, and std::nullopt differs from any text, so passing
// it clears a message that is showing.
void ManualBody::setInputError(const std::optional<QString>& message)
{
    if (m_certificateName->errorText() != message)
        m_certificateName->setErrorText(message);
}

// The way back is locked together with the fields, so the user can't leave through this form in
// the middle of an attempt. Every call with true needs a later one with false.
void ManualBody::setBusy(bool busy)
{
    for (controls::AppTextField* field : { m_address, m_fingerprint, m_certificateName })
        field->setEnabled(!busy);
    setButtonEnabled(m_back, !busy);
    m_connect->setBusy(busy);
}

void ManualBody::retranslate()
{
    m_intro->setText(L::pick(
        u"Wenn Ihr Netzwerk die automatische Suche blockiert, geben Sie die Verbindungsdaten "
        u"ein, die Sie von Ihrer IT erhalten haben."_s,
        u"If your network blocks the automatic search, enter the connection details you received from your IT team."_s));
    m_introNote->setText(L::pick(
        u"Der Fingerabdruck wird mit dem Gerät abgeglichen. Stimmt er nicht überein, wird "
        u"die Verbindung abgebrochen und nichts gespeichert."_s,
        u"The fingerprint is checked against the device. If it does not match, the connection is aborted and "
        u"nothing is stored."_s));
    m_heading->setText(L::pick(u"Oder die Daten einzeln eingeben"_s, u"Or enter the details one by one"_s));
    m_address->setLabel(L::pick(u"Adresse und Port"_s, u"Address and port"_s));
    // Both examples go into one arg() call, which fills %1 and %2 in a single pass; a percent sign
    // inside the first example would not be taken for a placeholder.
    m_address->setHint(L::pick(u"z. B. %1 oder %2"_s, u"e.g. %1 or %2"_s)
                           .arg(NoDeviceBody::deviceNameExample(), addressExample()));
    m_fingerprint->setLabel(L::pick(u"Fingerabdruck des Geräts"_s, u"Device fingerprint"_s));
    m_fingerprint->setHint(L::pick(u"64 Zeichen. Doppelpunkte und Leerzeichen dürfen bleiben."_s,
        u"64 characters. Colons and spaces may stay."_s));
    m_certificateName->setLabel(L::pick(
        u"Gerätename für das Zertifikat (optional)"_s, u"Device name for the certificate (optional)"_s));
    m_certificateName->setHint(L::pick(u"Nur nötig, wenn Ihre IT einen Namen dazu genannt hat."_s,
        u"Only needed if your IT team gave you a name for it."_s));
    m_connect->setLabel(L::pick(u"Verbinden"_s, u"Connect"_s));
    m_back->setLabel(L::pick(u"Zurück zur automatischen Suche"_s, u"Back to the automatic search"_s));
}

void ManualBody::focusFirstField()
{
    // The certificate name is left out of the loop because it is optional. With an address and no
    // fingerprint the cursor lands in the fingerprint; with both filled it falls through to the
    // certificate name. Blanks alone count as empty.
    for (controls::AppTextField* field : { m_address, m_fingerprint })
        if (field->text().trimmed().isEmpty()) {
            field->lineEdit()->setFocus(Qt::OtherFocusReason);
            return;
        }
    certificateNameField()->setFocus(Qt::OtherFocusReason);
}

} // namespace mebrix::screens
