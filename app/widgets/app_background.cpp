#include "widgets/app_background.h"

#include "theme/current_theme.h"

#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <algorithm>

namespace mebrix::widgets {

AppBackground::AppBackground(QWidget* content, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setContent(content);
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void AppBackground::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        content->setParent(this);
        content->setAutoFillBackground(false);
        content->setAttribute(Qt::WA_NoSystemBackground);
        layout()->addWidget(content);
        content->show();
    }
}

void AppBackground::paintEvent(QPaintEvent*)
{
    const theme::MebrixTheme& tokens = theme::tokens();
    const theme::MebrixColors& c = tokens.colors;
    const QRectF r = rect();
    const qreal reach = std::max(r.width(), r.height());

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // A calm vertical wash from the raised surface tone into the background.
    QLinearGradient wash(r.topLeft(), r.bottomLeft());
    wash.setColorAt(0, theme::mix(c.background, c.surfaceRaised, tokens.dark ? 0.55 : 0.75));
    wash.setColorAt(0.6, c.background);
    wash.setColorAt(1, c.background);
    p.fillRect(r, wash);

    // Two soft light pools: the accent high on the left, the info tone low on the right.
    const auto pool = [&](QPointF centre, qreal radius, const QColor& colour, qreal strength) {
        QRadialGradient g(centre, radius);
        g.setColorAt(0, theme::withOpacity(colour, strength));
        g.setColorAt(0.55, theme::withOpacity(colour, strength * 0.35));
        g.setColorAt(1, theme::withOpacity(colour, 0));
        p.fillRect(r, g);
    };
    pool(QPointF(r.width() * 0.18, -reach * 0.12), reach * 0.75, c.accent, tokens.dark ? 0.13 : 0.10);
    pool(QPointF(r.width() * 0.95, r.height() * 1.05), reach * 0.6, c.info, tokens.dark ? 0.07 : 0.05);
}

} // namespace mebrix::widgets
