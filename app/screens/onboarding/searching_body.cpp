/*
 * Stacks an animated face above a text button and passes the button's click on as manualRequested.
 * It holds no search state and starts no search; the owner reacts to the signal and calls
 * retranslate when the language changes.
 */
#include "screens/onboarding/searching_body.h"

#include "l10n/l.h"
#include "screens/onboarding/onboarding_style.h"
#include "widgets/mebrix_face.h"

#include <QVBoxLayout>

namespace mebrix::screens {

using namespace Qt::StringLiterals;
using l10n::L;

SearchingBody::SearchingBody(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(20);
    layout->addWidget(new widgets::MebrixFace(200, true, this), 0, Qt::AlignHCenter);
    m_manual = styledButton(controls::AppButtonVariant::text, this, OnboardingIcon::keyboard);
    layout->addWidget(m_manual, 0, Qt::AlignHCenter);
    // Signal to signal: the owner can connect to the body without knowing its button.
    connect(m_manual, &controls::AppButton::clicked, this, &SearchingBody::manualRequested);
    retranslate();
}

void SearchingBody::retranslate()
{
    m_manual->setLabel(
        L::pick(u"Gerät nicht gefunden? Manuell verbinden"_s, u"Device not found? Connect manually"_s));
}

} // namespace mebrix::screens
