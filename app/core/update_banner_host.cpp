/*
 * Stacks an optional banner above a content widget in a column without gaps.
 */
#include "core/update_banner_host.h"

#include <QVBoxLayout>

namespace mebrix::core {

UpdateBannerHost::UpdateBannerHost(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content, 1);
}

void UpdateBannerHost::setBanner(QWidget* banner)
{
    // Without this check, passing the current banner again would schedule it for deletion and then
    // put it back.
    if (banner == m_banner)
        return;
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (m_banner) {
        column->removeWidget(m_banner);
        // Deferred deletion allows a banner to be replaced from within its own event or signal
        // handler.
        m_banner->deleteLater();
    }
    m_banner = banner;
    if (banner) {
        banner->setParent(this);
        column->insertWidget(0, banner);
        banner->show();
    }
}

} // namespace mebrix::core
