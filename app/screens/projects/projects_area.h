#pragma once

#include "friendly_errors/friendly_error.h"
#include "knowledge/project.h"
#include "transport/pinned_connection.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;

namespace mebrix::controls {
class AppButton;
class AppTextField;
} // namespace mebrix::controls

namespace mebrix::screens {

class ErrorCard;
class ProjectListSource;
class ReachabilityWatch;
class ReloadCounter;
class ScreenFrame;

// A project as a square tile: colour dot, name and description (two lines each), meeting count.
class ProjectTile final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectTile)
public:
    explicit ProjectTile(knowledge::Project project, QWidget* parent = nullptr);
    const knowledge::Project& project() const { return m_project; }
    QString countText() const;
    QSize sizeHint() const override { return { 200, 200 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    knowledge::Project m_project;
    bool m_hover = false;
};

// Lays out square tiles of at most 200 pixels, 8 apart, as many per row as fit.
class TileGrid final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TileGrid)
public:
    static constexpr int kMaxTile = 200;
    static constexpr int kSpacing = 8;
    explicit TileGrid(QWidget* parent = nullptr);
    void addTile(QWidget* tile);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return { kMaxTile / 2, 0 }; }
    // Columns and tile side for a width.
    static std::pair<int, int> geometryFor(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QList<QWidget*> m_tiles;
};

// The projects the user may see as tiles, with search and (with the right) "New project".
class ProjectsArea final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectsArea)
public:
    using OpenProject = std::function<void(const knowledge::Project&)>;
    enum class Body { loading, error, adminNotice, emptySearch, empty, tiles };

    // `source` feeds the list (null: the area keeps its own, straight from the device);
    // `reload` makes it fetch again on every change.
    ProjectsArea(transport::PinnedConnection connection, OpenProject open, ReloadCounter* reload,
        ProjectListSource* source = nullptr, QWidget* parent = nullptr);

    Body body() const { return m_body; }
    bool isLoading() const { return m_loading; }
    bool isCreating() const { return m_creating; }
    const std::optional<QList<knowledge::Project>>& projects() const { return m_projects; }
    QList<knowledge::Project> visible() const { return m_visible; }
    QList<ProjectTile*> tiles() const { return m_tiles; }
    ErrorCard* errorCard() const { return m_errorCard; }
    controls::AppButton* retryButton() const { return m_retry; }
    controls::AppTextField* searchField() const { return m_search; }
    controls::AppButton* newButton() const { return m_new; }
    ScreenFrame* frame() const { return m_frame; }

    void reload();
    void setSearchText(const QString& text);
    QCoro::Task<> createProject();

Q_SIGNALS:
    // After each load, failure or creation (tests wait for it).
    void refreshed();

private:
    void loaded(const QList<knowledge::Project>& projects);
    void failed(std::exception_ptr failure);
    void rebuild();
    void retranslate();
    void refreshNewButton();

    transport::PinnedConnection m_connection;
    OpenProject m_open;
    QPointer<ProjectListSource> m_source;
    std::optional<QList<knowledge::Project>> m_projects;
    std::exception_ptr m_error;
    // The error's wording, made once (a general wording is logged when made).
    std::function<friendly_errors::FriendlyError()> m_wording;
    std::exception_ptr m_wordingFor;
    bool m_loading = true;
    bool m_creating = false;
    QString m_searchText;

    Body m_body = Body::loading;
    QList<knowledge::Project> m_visible;
    ScreenFrame* m_frame;
    controls::AppTextField* m_search;
    controls::AppButton* m_new;
    QScrollArea* m_scroll;
    ReachabilityWatch* m_reachability;
    QList<ProjectTile*> m_tiles;
    ErrorCard* m_errorCard = nullptr;
    controls::AppButton* m_retry = nullptr;
};

} // namespace mebrix::screens
