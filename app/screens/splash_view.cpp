/*
 * Shows the start screen as one centred column of face, logo, status text and wave. The
 * constructor creates the children once, and retranslate() then fills in the text and repeats this
 * on a language change. The same text serves the visible label, the accessible name of the view
 * and the notice to screen readers.
 */
#include "screens/splash_view.h"

#include "l10n/active_language.h"
#include "l10n/l.h"
#include "theme/mebrix_typography.h"
#include "widgets/mebrix_face.h"
#include "widgets/mebrix_logo.h"
#include "widgets/mebrix_wave.h"

#include <QAccessible>
#include <QLabel>
#include <QVBoxLayout>

namespace mebrix::screens {

using theme::MebrixTypography;
using theme::TextStyle;

SplashView::SplashView(QWidget* parent)
    : QWidget(parent)
    , m_face(new widgets::MebrixFace(176, true, this))
    , m_wave(new widgets::MebrixWave(this))
    , m_status(new QLabel(this))
{
    auto* logo = new widgets::MebrixLogo(30, this);
    m_status->setFont(MebrixTypography::font(TextStyle::BodyMedium));
    m_status->setProperty("muted", true);
    m_status->setAlignment(Qt::AlignCenter);
    m_wave->setFixedWidth(120);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);
    // The spare height is split 5 to 6 between top and bottom, which puts the group slightly above
    // the middle: 220 spare pixels become 100 above and 120 below.
    column->addStretch(5);
    column->addWidget(m_face, 0, Qt::AlignHCenter);
    column->addSpacing(36);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(18);
    column->addWidget(m_status, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    column->addWidget(m_wave, 0, Qt::AlignHCenter);
    column->addStretch(6);

    retranslate();
    connect(
        &l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, &SplashView::retranslate);
}

QString SplashView::statusText() const
{
    return m_status->text();
}

void SplashView::retranslate()
{
    const QString text
        = l10n::L::pick(QStringLiteral("Gerät wird gesucht"), QStringLiteral("Looking for your device"));
    m_status->setText(text);
    setAccessibleName(text);
    // Screen readers announce the state of the splash as it changes.
    QAccessibleEvent event(m_status, QAccessible::NameChanged);
    // Sent after the label has its new text, so a reader that asks for the name gets the current
    // one. The event may live on the stack because the call does not take ownership.
    QAccessible::updateAccessibility(&event);
}

} // namespace mebrix::screens
