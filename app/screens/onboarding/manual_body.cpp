#include "screens/onboarding/manual_body.h"

#include "friendly_errors/manual_input_message.h"
#include "l10n/l.h"
#include "screens/onboarding/busy_indicator.h"
#include "screens/onboarding/no_device_body.h"
#include "screens/onboarding/onboarding_card.h"
#include "screens/onboarding/onboarding_style.h"

#include <QFontDatabase>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

namespace mebrix::screens {

using namespace Qt::StringLiterals;
using l10n::L;

namespace {

    QLineEdit* field(QWidget* parent, QLabel* label)
    {
        auto* edit = new QLineEdit(parent);
        edit->setFont(theme::MebrixTypography::font(theme::TextStyle::BodyMedium));
        edit->setClearButtonEnabled(false);
        edit->setMinimumHeight(40);
        label->setBuddy(edit);
        return edit;
    }

    QLabel* fieldLabel(QWidget* parent)
    {
        QLabel* label = styledLabel(theme::TextStyle::LabelLarge, parent);
        label->setWordWrap(false);
        return label;
    }

} // namespace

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
    introLayout->setContentsMargins(OnboardingCard::padding, OnboardingCard::padding, OnboardingCard::padding, OnboardingCard::padding);
    introLayout->setSpacing(6);
    m_intro = styledLabel(theme::TextStyle::BodyMedium, introCard);
    m_introNote = styledLabel(theme::TextStyle::BodySmall, introCard, true);
    introLayout->addWidget(m_intro);
    introLayout->addWidget(m_introNote);
    layout->addWidget(introCard);

    auto* fieldsCard = new OnboardingCard(this);
    auto* fields = new QVBoxLayout(fieldsCard);
    fields->setContentsMargins(OnboardingCard::padding, OnboardingCard::padding, OnboardingCard::padding, OnboardingCard::padding);
    fields->setSpacing(6);
    m_heading = styledLabel(theme::TextStyle::TitleMedium, fieldsCard);
    fields->addWidget(m_heading);
    fields->addSpacing(6);

    m_addressLabel = fieldLabel(fieldsCard);
    m_address = field(fieldsCard, m_addressLabel);
    m_address->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    fields->addWidget(m_addressLabel);
    fields->addWidget(m_address);
    fields->addSpacing(8);

    m_fingerprintLabel = fieldLabel(fieldsCard);
    m_fingerprint = field(fieldsCard, m_fingerprintLabel);
    QFont mono(QStringLiteral("IBM Plex Mono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(theme::MebrixTypography::spec(theme::TextStyle::BodySmall).pixelSize);
    m_fingerprint->setFont(mono);
    m_fingerprint->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    fields->addWidget(m_fingerprintLabel);
    fields->addWidget(m_fingerprint);
    fields->addSpacing(8);

    m_certificateNameLabel = fieldLabel(fieldsCard);
    m_certificateName = field(fieldsCard, m_certificateNameLabel);
    m_certificateName->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    fields->addWidget(m_certificateNameLabel);
    fields->addWidget(m_certificateName);

    m_inputError = styledLabel(theme::TextStyle::BodySmall, fieldsCard);
    m_inputError->setProperty("role", u"error"_s);
    m_inputError->setVisible(false);
    fields->addWidget(m_inputError);
    fields->addSpacing(10);

    m_connect = styledButton(ButtonVariant::primary, fieldsCard);
    m_connect->setMinimumHeight(40);
    fields->addWidget(m_connect);
    layout->addWidget(fieldsCard);

    m_back = styledButton(ButtonVariant::text, this, OnboardingIcon::back);
    layout->addWidget(m_back, 0, Qt::AlignHCenter);

    setTabOrder(m_address, m_fingerprint);
    setTabOrder(m_fingerprint, m_certificateName);
    setTabOrder(m_certificateName, m_connect);
    setTabOrder(m_connect, m_back);

    for (QLineEdit* edit : { m_address, m_fingerprint, m_certificateName })
        connect(edit, &QLineEdit::returnPressed, this, [this] {
            if (m_connect->isEnabled())
                Q_EMIT submitRequested();
        });
    connect(m_connect, &QPushButton::clicked, this, &ManualBody::submitRequested);
    connect(m_back, &QPushButton::clicked, this, &ManualBody::backRequested);
    retranslate();
}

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

void ManualBody::setInputError(const std::optional<QString>& message)
{
    m_inputError->setText(message.value_or(QString()));
    m_inputError->setVisible(message.has_value());
    m_certificateName->setProperty("invalid", message.has_value());
    m_certificateName->style()->unpolish(m_certificateName);
    m_certificateName->style()->polish(m_certificateName);
}

void ManualBody::setBusy(bool busy)
{
    for (QWidget* widget : std::initializer_list<QWidget*> { m_address, m_fingerprint, m_certificateName, m_back })
        widget->setEnabled(!busy);
    setButtonBusy(m_connect, busy);
}

void ManualBody::retranslate()
{
    m_intro->setText(L::pick(u"Wenn Ihr Netzwerk die automatische Suche blockiert, geben Sie die Verbindungsdaten "
                             u"ein, die Sie von Ihrer IT erhalten haben."_s,
        u"If your network blocks the automatic search, enter the connection details you received from your IT team."_s));
    m_introNote->setText(L::pick(u"Der Fingerabdruck wird mit dem Gerät abgeglichen. Stimmt er nicht überein, wird "
                                 u"die Verbindung abgebrochen und nichts gespeichert."_s,
        u"The fingerprint is checked against the device. If it does not match, the connection is aborted and "
        u"nothing is stored."_s));
    m_heading->setText(L::pick(u"Oder die Daten einzeln eingeben"_s, u"Or enter the details one by one"_s));
    m_addressLabel->setText(L::pick(u"Adresse und Port"_s, u"Address and port"_s));
    m_address->setPlaceholderText(L::pick(u"z. B. %1 oder %2"_s, u"e.g. %1 or %2"_s)
                                      .arg(NoDeviceBody::deviceNameExample(), addressExample()));
    m_fingerprintLabel->setText(L::pick(u"Fingerabdruck des Geräts"_s, u"Device fingerprint"_s));
    m_fingerprint->setPlaceholderText(L::pick(
        u"64 Zeichen. Doppelpunkte und Leerzeichen dürfen bleiben."_s, u"64 characters. Colons and spaces may stay."_s));
    m_certificateNameLabel->setText(
        L::pick(u"Gerätename für das Zertifikat (optional)"_s, u"Device name for the certificate (optional)"_s));
    m_certificateName->setPlaceholderText(L::pick(u"Nur nötig, wenn Ihre IT einen Namen dazu genannt hat."_s,
        u"Only needed if your IT team gave you a name for it."_s));
    m_connect->setText(L::pick(u"Verbinden"_s, u"Connect"_s));
    m_back->setText(L::pick(u"Zurück zur automatischen Suche"_s, u"Back to the automatic search"_s));
}

void ManualBody::focusFirstField()
{
    for (QLineEdit* edit : { m_address, m_fingerprint })
        if (edit->text().trimmed().isEmpty()) {
            edit->setFocus(Qt::OtherFocusReason);
            return;
        }
    m_certificateName->setFocus(Qt::OtherFocusReason);
}

} // namespace mebrix::screens
