/*
 * Offers the two ways on after a search without a result and forwards each button's click as a
 * signal, leaving the actual step change to the receiver. The form holds no state of its own;
 * retranslate() can be called at any time to rewrite all its texts.
 */
#include "screens/onboarding/no_device_body.h"

#include "l10n/l.h"
#include "screens/onboarding/onboarding_card.h"
#include "screens/onboarding/onboarding_style.h"

#include <QVBoxLayout>

namespace mebrix::screens {

using namespace Qt::StringLiterals;
using l10n::L;

// ManualBody shows this same example in its address hint, so a change here appears in both steps.
// It is not translated.
QString NoDeviceBody::deviceNameExample()
{
    return u"mebrix-box:443"_s;
}

NoDeviceBody::NoDeviceBody(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(16);

    auto* card = new OnboardingCard(this);
    auto* texts = new QVBoxLayout(card);
    texts->setContentsMargins(
        OnboardingCard::padding, OnboardingCard::padding, OnboardingCard::padding, OnboardingCard::padding);
    texts->setSpacing(8);
    m_title = styledLabel(theme::TextStyle::TitleMedium, card);
    m_check = styledLabel(theme::TextStyle::BodyMedium, card);
    m_nameHint = styledLabel(theme::TextStyle::BodySmall, card, true);
    texts->addWidget(m_title);
    texts->addWidget(m_check);
    // Adds to the spacing of 8, which sets the tip 12 pixels below the check text.
    texts->addSpacing(4);
    texts->addWidget(m_nameHint);
    layout->addWidget(card);

    // The nested layout has no parent until addLayout() takes it over. Its tighter spacing of 8,
    // against 16 outside, groups the two buttons, which are children of this widget and not of the
    // layout.
    auto* actions = new QVBoxLayout;
    actions->setSpacing(8);
    m_searchAgain = styledButton(controls::AppButtonVariant::primary, this, OnboardingIcon::refresh);
    m_manual = styledButton(controls::AppButtonVariant::secondary, this, OnboardingIcon::keyboard);
    actions->addWidget(m_searchAgain);
    actions->addWidget(m_manual);
    layout->addLayout(actions);

    connect(m_searchAgain, &controls::AppButton::clicked, this, &NoDeviceBody::searchAgainRequested);
    connect(m_manual, &controls::AppButton::clicked, this, &NoDeviceBody::manualRequested);
    retranslate();
}

void NoDeviceBody::retranslate()
{
    m_title->setText(L::pick(u"Kein Gerät gefunden"_s, u"No device found"_s));
    m_check->setText(L::pick(u"Bitte prüfen, ob das Gerät eingeschaltet und im gleichen Netzwerk ist."_s,
        u"Please check that the device is switched on and on the same network."_s));
    // The name is filled in after the language is picked, so both translations must keep their %1.
    m_nameHint->setText(
        L::pick(u"Tipp: Der Gerätename genügt, zum Beispiel %1. Eine IP-Adresse ist nicht nötig, "
                u"und der Name funktioniert weiter, wenn sich die Adresse ändert."_s,
            u"Tip: the device name is enough, for example %1. No IP address is needed, and the name keeps "
            u"working "
            u"when the address changes."_s)
            .arg(deviceNameExample()));
    m_searchAgain->setLabel(L::pick(u"Erneut suchen"_s, u"Search again"_s));
    m_manual->setLabel(
        L::pick(u"Gerät nicht gefunden? Manuell verbinden"_s, u"Device not found? Connect manually"_s));
}

} // namespace mebrix::screens
