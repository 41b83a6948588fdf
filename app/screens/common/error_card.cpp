/*
 * Paints a failure as a rounded, tinted card with a title and an optional hint, and pairs that
 * card with a retry button for loads that failed. setError() fills the labels and the accessible
 * texts together, so what is read aloud matches what is shown. The retry variant keeps the
 * exception itself rather than its wording and words it anew when the language changes.
 */
#include "screens/common/error_card.h"

#include "controls/app_button.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "screens/shell/needs_device.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QAccessible>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using namespace Qt::StringLiterals;

namespace {

QLabel* errorCardLabel(theme::TextStyle style, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(theme::MebrixTypography::font(style));
    // Failure texts can quote what the device sent.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (theme::MebrixTypography::metrics(style).muted)
        label->setProperty("muted", true);
    return label;
}

} // namespace

ErrorCard::ErrorCard(QWidget* parent)
    : QFrame(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(4);
    m_title = errorCardLabel(theme::TextStyle::LabelLarge, this);
    m_title->setProperty("role", u"error"_s);
    m_hint = errorCardLabel(theme::TextStyle::BodySmall, this);
    layout->addWidget(m_title);
    layout->addWidget(m_hint);
    // The card paints itself with theme colours, so a theme change needs an explicit repaint;
    // qOverload picks the update() without arguments.
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void ErrorCard::setError(const friendly_errors::FriendlyError& error)
{
    m_title->setText(error.title);
    m_hint->setText(error.hint.value_or(QString()));
    // A missing hint and an empty one both hide the label, so the layout leaves no gap for it.
    m_hint->setVisible(error.hint.has_value() && !error.hint->isEmpty());
    setAccessibleName(error.title);
    setAccessibleDescription(error.hint.value_or(QString()));
    // Only a card on screen raises the alert; a hidden one just takes the new texts, as during
    // construction.
    if (isVisible()) {
        QAccessibleEvent event(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }
}

QString ErrorCard::title() const
{
    return m_title->text();
}

QString ErrorCard::hint() const
{
    return m_hint->text();
}

void ErrorCard::paintEvent(QPaintEvent*)
{
    const theme::MebrixTheme& tokens = theme::tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the stroke inside the
    // widget: at a width of 100 the outline runs from 0.5 to 99.5 and covers pixels 0 to 99.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    // The alert colour as a wash and an outline.
    painter.fillPath(outline, theme::withOpacity(tokens.colors.error, tokens.dark ? 0.16 : 0.08));
    painter.setPen(QPen(theme::withOpacity(tokens.colors.error, 0.55), 1));
    painter.drawPath(outline);
}

RetryErrorCard::RetryErrorCard(
    std::exception_ptr error, const QString& context, std::function<void()> retry, QWidget* parent)
    : QWidget(parent)
    , m_error(std::move(error))
    , m_context(context)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_card = new ErrorCard(content);
    m_retry = new controls::AppButton(QString(), controls::AppButtonVariant::secondary, content);
    m_retry->setAction(std::move(retry));
    layout->addWidget(m_card);
    layout->addWidget(m_retry, 0, Qt::AlignLeft);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new HideWhileUnreachable(content, this));
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &RetryErrorCard::retranslate);
    retranslate();
}

// Going through setError() means that a visible card also raises its alert again after a language
// change.
void RetryErrorCard::retranslate()
{
    m_card->setError(friendly_errors::friendlyError(L::active(), m_error, m_context));
    m_retry->setLabel(L::pick(u"Erneut versuchen"_s, u"Try again"_s));
}

} // namespace mebrix::screens
