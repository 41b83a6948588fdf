/*
 * Draws a clickable card for one device and reports a connection request with that device's data.
 * The constructor builds the row of icon, texts and button once; retranslate fills in the wording
 * that depends on the language, and refreshIcon redraws the icon from the theme. Clicks on the
 * card and on its button end in the same signal, and setBusy blocks both routes together.
 */
#include "screens/onboarding/peer_card.h"

#include "l10n/l.h"
#include "screens/onboarding/onboarding_style.h"
#include "theme/current_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace mebrix::screens {

using namespace Qt::StringLiterals;
using l10n::L;

PeerCard::PeerCard(discovery::AppliancePeer peer, bool provided, QWidget* parent)
    : OnboardingCard(parent)
    , m_peer(std::move(peer))
    , m_provided(provided)
{
    setInteractive(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);

    m_icon = new QLabel(this);
    m_icon->setFixedSize(40, 40);
    m_icon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = styledLabel(theme::TextStyle::TitleMedium, this);
    // The name is the device's own and has no translation, so it is set here once and left out of
    // retranslate.
    m_name->setText(m_peer.displayName());
    m_note = styledLabel(theme::TextStyle::BodySmall, this, true);
    texts->addWidget(m_name);
    texts->addWidget(m_note);
    row->addLayout(texts, 1);

    m_connect = styledButton(controls::AppButtonVariant::primary, this);
    row->addWidget(m_connect, 0, Qt::AlignVCenter);

    // The signal carries a reference to the card's own m_peer, so a receiver that needs the device
    // after the card is gone has to copy it.
    connect(m_connect, &controls::AppButton::clicked, this, [this] { Q_EMIT connectRequested(m_peer); });
    connect(this, &OnboardingCard::clicked, this, [this] { Q_EMIT connectRequested(m_peer); });
    // The accent colour is painted into the pixmap, so a theme change needs a newly drawn icon; a
    // repaint would show the old colour.
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, &PeerCard::refreshIcon);
    refreshIcon();
    retranslate();
}

void PeerCard::setBusy(bool busy)
{
    setButtonEnabled(m_connect, !busy);
    setInteractive(!busy);
}

void PeerCard::retranslate()
{
    m_note->setText(m_provided
            ? L::pick(u"Von Ihrer IT eingerichtet"_s, u"Provided by your IT team"_s)
            : L::pick(u"Mebrix-Gerät in Ihrem Netzwerk"_s, u"Mebrix device on your network"_s));
    m_connect->setLabel(L::pick(u"Verbinden"_s, u"Connect"_s));
    setAccessibleName(m_peer.displayName());
    setAccessibleDescription(m_note->text());
    // Several cards can stand side by side with the same button label, so the device name in the
    // description tells their buttons apart.
    m_connect->setAccessibleDescription(m_peer.displayName());
}

void PeerCard::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        refreshIcon();
    OnboardingCard::changeEvent(event);
}

void PeerCard::refreshIcon()
{
    const theme::MebrixTheme& tokens = theme::tokens();
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in physical pixels and painted in logical ones: at a ratio of 2 it holds
    // 80 x 80 pixels, while the drawing below still uses 40 x 40.
    QPixmap badge(QSize(40, 40) * ratio);
    badge.setDevicePixelRatio(ratio);
    badge.fill(Qt::transparent);
    {
        // The inner block ends the painter before the badge goes to the label, so the pixmap is
        // not shared while it is still being painted on.
        QPainter p(&badge);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withOpacity(tokens.colors.accent, tokens.dark ? 0.22 : 0.12));
        p.drawEllipse(QRectF(0, 0, 40, 40));
        // An offset of 9 centres the 22 wide symbol in the circle: (40 - 22) / 2 = 9.
        p.drawPixmap(
            QPointF(9, 9), onboardingPixmap(OnboardingIcon::device, tokens.colors.accent, 22, ratio));
    }
    m_icon->setPixmap(badge);
}

} // namespace mebrix::screens
