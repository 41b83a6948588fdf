#pragma once

#include <QWidget>

namespace mebrix::core {

// Holds the app content and, above it, the update banner while an update is under way. Empty
// until the update check publishes a stage.
class UpdateBannerHost final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateBannerHost)
public:
    explicit UpdateBannerHost(QWidget* content, QWidget* parent = nullptr);

    // Shows `banner` above the content (null removes the current one).
    void setBanner(QWidget* banner);
    QWidget* banner() const { return m_banner; }
    QWidget* content() const { return m_content; }

private:
    QWidget* m_banner = nullptr;
    QWidget* m_content;
};

} // namespace mebrix::core
