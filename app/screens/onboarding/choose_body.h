#pragma once

#include "controls/app_button.h"

#include "discovery/appliance_peer.h"

#include <QList>
#include <QSet>
#include <QWidget>

class QVBoxLayout;

namespace mebrix::screens {

class PeerCard;

// Step "choose" with found devices: one card per device in list order, then "Search again" and
// the way to manual entry. Everything is disabled while busy.
class ChooseBody final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChooseBody)
public:
    explicit ChooseBody(QWidget* parent = nullptr);

    // Cards are kept for peers that stay (focus stays where it is) and added for new ones. Peers
    // whose key is in `providedKeys` are marked as provided by the IT team.
    void setPeers(const QList<discovery::AppliancePeer>& peers, const QSet<QString>& providedKeys = {});
    void setBusy(bool busy);
    void retranslate();

    QList<PeerCard*> cards() const { return m_cards; }
    controls::AppButton* searchAgainButton() const { return m_searchAgain; }
    controls::AppButton* manualButton() const { return m_manual; }

Q_SIGNALS:
    void connectRequested(const mebrix::discovery::AppliancePeer& peer);
    void searchAgainRequested();
    void manualRequested();

private:
    QVBoxLayout* m_cardList;
    QList<PeerCard*> m_cards;
    controls::AppButton* m_searchAgain;
    controls::AppButton* m_manual;
    bool m_busy = false;
};

} // namespace mebrix::screens
