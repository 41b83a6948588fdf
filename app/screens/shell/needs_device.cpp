#include "screens/shell/needs_device.h"

#include "l10n/active_language.h"
#include "screens/shell/reachability_scope.h"
#include "screens/shell/reachability_texts.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>

namespace mebrix::screens {

namespace {

// Lies over a held-back control: takes its clicks and hover, and carries the tooltip.
class Shield final : public QWidget {
public:
    explicit Shield(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("needsDeviceShield"));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
    }

protected:
    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            event->accept();
            return true;
        default:
            return QWidget::event(event);
        }
    }
};

} // namespace

NeedsDevice::NeedsDevice(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_holder(new QWidget(this))
    , m_shield(new Shield(this))
{
    // The holder is what gets dimmed and disabled: the control keeps its own enabled state (an
    // AppButton decides that itself) and gets it back unchanged.
    auto* inner = new QVBoxLayout(m_holder);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_holder);
    setSizePolicy(content->sizePolicy());
    setFocusProxy(content);
    m_shield->hide();
    connect(
        &l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, &NeedsDevice::retranslate);
    retranslate();
    m_watch = new ReachabilityWatch(this, [this](bool reachable) { reachabilityChanged(reachable); });
}

qreal NeedsDevice::shownOpacity() const
{
    return m_effect ? m_effect->opacity() : 1.0;
}

void NeedsDevice::retranslate()
{
    m_shield->setToolTip(needsDeviceTooltip());
    if (m_dimmed)
        setToolTip(needsDeviceTooltip());
}

void NeedsDevice::reachabilityChanged(bool reachable)
{
    const bool dim = !reachable;
    if (dim == m_dimmed && (dim || !m_effect))
        return;
    m_dimmed = dim;
    if (dim) {
        // The focus leaves the control before it stops taking keys.
        if (QWidget* focus = QApplication::focusWidget(); focus && m_holder->isAncestorOf(focus))
            focus->clearFocus();
        m_effect = new QGraphicsOpacityEffect(m_holder);
        m_effect->setOpacity(dimmedOpacity);
        m_holder->setGraphicsEffect(m_effect);
        // Disabled: no keyboard, and assistive technology hears that the control is unavailable.
        m_holder->setEnabled(false);
        setToolTip(needsDeviceTooltip());
        m_shield->setGeometry(rect());
        m_shield->show();
        m_shield->raise();
    } else {
        m_holder->setGraphicsEffect(nullptr); // deletes the effect
        m_effect = nullptr;
        m_holder->setEnabled(true);
        setToolTip(QString());
        m_shield->hide();
    }
}

void NeedsDevice::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_shield->setGeometry(rect());
}

HideWhileUnreachable::HideWhileUnreachable(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    // Only the content hides: whether the wrapper itself is shown stays its owner's business.
    m_watch = new ReachabilityWatch(this, [this](bool reachable) {
        if (m_content)
            m_content->setVisible(reachable);
    });
}

} // namespace mebrix::screens
