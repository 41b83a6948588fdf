/*
 * Shows a card with a small face and one line of text while a check runs elsewhere. It has no
 * signals and no progress of its own: the owner decides when to show it, when to replace it and
 * when to call retranslate.
 */
#include "screens/onboarding/verifying_body.h"

#include "l10n/l.h"
#include "screens/onboarding/onboarding_card.h"
#include "screens/onboarding/onboarding_style.h"
#include "widgets/mebrix_face.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mebrix::screens {

using namespace Qt::StringLiterals;
using l10n::L;

VerifyingBody::VerifyingBody(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    auto* card = new OnboardingCard(this);
    // The inner layout belongs to the card, so the padding lies inside the card's edge.
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(
        OnboardingCard::padding, OnboardingCard::padding, OnboardingCard::padding, OnboardingCard::padding);
    row->setSpacing(16);
    row->addWidget(new widgets::MebrixFace(56, false, card), 0, Qt::AlignVCenter);
    m_text = styledLabel(theme::TextStyle::BodyMedium, card);
    // The stretch of 1 gives the text the width left beside the face.
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    layout->addWidget(card);
    retranslate();
}

void VerifyingBody::retranslate()
{
    m_text->setText(L::pick(u"Verbindung wird geprüft …"_s, u"Verifying the connection …"_s));
}

} // namespace mebrix::screens
