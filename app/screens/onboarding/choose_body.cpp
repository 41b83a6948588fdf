/*
 * Lays out a column of device cards above two text buttons and passes their requests on as its own
 * signals. setPeers() matches the present cards to a new peer list by key, reusing, adding and
 * dropping cards as needed. The busy state is remembered in m_busy, so cards that arrive later
 * take it on too.
 */
#include "screens/onboarding/choose_body.h"

#include "l10n/l.h"
#include "screens/onboarding/onboarding_style.h"
#include "screens/onboarding/peer_card.h"
#include "widgets/mebrix_face.h"

#include <QVBoxLayout>

namespace mebrix::screens {

using namespace Qt::StringLiterals;
using l10n::L;

ChooseBody::ChooseBody(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(new widgets::MebrixFace(104, false, this), 0, Qt::AlignHCenter);

    // This inner layout holds nothing but cards, so a peer's list index is also its layout
    // position in setPeers().
    m_cardList = new QVBoxLayout;
    m_cardList->setSpacing(10);
    layout->addLayout(m_cardList);

    auto* actions = new QVBoxLayout;
    actions->setSpacing(2);
    m_searchAgain = styledButton(controls::AppButtonVariant::text, this, OnboardingIcon::refresh);
    m_manual = styledButton(controls::AppButtonVariant::text, this, OnboardingIcon::keyboard);
    actions->addWidget(m_searchAgain, 0, Qt::AlignHCenter);
    actions->addWidget(m_manual, 0, Qt::AlignHCenter);
    layout->addLayout(actions);

    connect(m_searchAgain, &controls::AppButton::clicked, this, &ChooseBody::searchAgainRequested);
    connect(m_manual, &controls::AppButton::clicked, this, &ChooseBody::manualRequested);
    retranslate();
}

// Works in two passes: the first drops cards whose key is gone, the second rebuilds m_cards in the
// order of `peers`. It relies on keys being distinct within `peers`, since a kept card is found by
// key.
void ChooseBody::setPeers(const QList<discovery::AppliancePeer>& peers, const QSet<QString>& providedKeys)
{
    QList<PeerCard*> kept;
    for (PeerCard* card : std::as_const(m_cards)) {
        const bool stays = std::any_of(peers.begin(), peers.end(),
            [card](const discovery::AppliancePeer& peer) { return peer.key() == card->peer().key(); });
        if (stays) {
            kept.append(card);
        } else {
            m_cardList->removeWidget(card);
            // Deletion waits for the event loop, so a card whose own signal led here is not
            // destroyed while still in use.
            card->deleteLater();
        }
    }
    m_cards.clear();
    QWidget* previous = nullptr;
    for (int i = 0; i < peers.size(); ++i) {
        const discovery::AppliancePeer& peer = peers[i];
        auto found = std::find_if(
            kept.begin(), kept.end(), [&peer](PeerCard* card) { return card->peer().key() == peer.key(); });
        PeerCard* card = nullptr;
        if (found != kept.end()) {
            card = *found;
            // Taking the card out first lets it move to its new place. With cards A, B and peers
            // B, C, A the layout becomes B, A, then B, C, A, and A is put back at position 2.
            m_cardList->removeWidget(card);
        } else {
            card = new PeerCard(peer, providedKeys.contains(peer.key()), this);
            // Connected for new cards only; doing it again for a kept card would send each request
            // twice.
            connect(card, &PeerCard::connectRequested, this, &ChooseBody::connectRequested);
        }
        m_cardList->insertWidget(i, card);
        card->setBusy(m_busy);
        // New widgets join the end of the focus chain, so the chain is rebuilt to follow the cards
        // from top to bottom and then the two buttons.
        if (previous)
            setTabOrder(previous, card->connectButton());
        previous = card->connectButton();
        m_cards.append(card);
    }
    if (previous) {
        setTabOrder(previous, m_searchAgain);
        setTabOrder(m_searchAgain, m_manual);
    }
}

void ChooseBody::setBusy(bool busy)
{
    m_busy = busy;
    for (PeerCard* card : std::as_const(m_cards))
        card->setBusy(busy);
    setButtonEnabled(m_searchAgain, !busy);
    setButtonEnabled(m_manual, !busy);
}

void ChooseBody::retranslate()
{
    m_searchAgain->setLabel(L::pick(u"Erneut suchen"_s, u"Search again"_s));
    m_manual->setLabel(
        L::pick(u"Gerät nicht gefunden? Manuell verbinden"_s, u"Device not found? Connect manually"_s));
    for (PeerCard* card : std::as_const(m_cards))
        card->retranslate();
}

} // namespace mebrix::screens
