/*
 * Shows the user's projects as a searchable grid of tiles and lets those with the right create
 * one. A load, a failure, a search, a new theme or a new language updates a few members and then
 * calls rebuild(), which builds a fresh column from them and swaps it into the scroll area.
 * Widgets inside that column are therefore short-lived, while the search field, the New button and
 * the scroll area stay. Lists arrive through the source's loaded and failed signals, which
 * reload() prompts. The tiles paint themselves, and the grid derives their size from its width.
 */
#include "screens/projects/projects_area.h"

#include "controls/app_button.h"
#include "controls/app_text_field.h"
#include "knowledge/projects_client.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "meetings/meeting_exception.h"
#include "screens/common/error_card.h"
#include "screens/projects/project_form_dialog.h"
#include "screens/projects/project_list_source.h"
#include "screens/projects/project_texts.h"
#include "screens/shell/needs_device.h"
#include "screens/shell/reachability_scope.h"
#include "screens/shell/rights_scope.h"
#include "screens/shell/screen_frame.h"
#include "screens/shell/shell_areas.h"
#include "screens/shell/shell_icons.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

namespace {

// Draws plain text in at most `maxLines` lines from the top of `box`, the last one ending in "…"
// when the text goes on; returns the height used.
qreal drawClampedText(QPainter& p, const QRectF& box, const QString& text, const QFont& font, int maxLines)
{
    // ProjectTile::paintEvent may pass zero or a negative line count when a tile has no room left;
    // that draws nothing and uses no height.
    if (text.isEmpty() || maxLines <= 0)
        return 0;
    const QFontMetricsF metrics(font);
    QString flat = text;
    // One character replaces one character, so the line offsets collected below index `flat`
    // correctly.
    flat.replace(u'\n', u' ');
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<std::pair<int, int>> lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before the next createLine(), because it decides where this line
        // ends and the next one starts.
        line.setLineWidth(box.width());
        lines.append({ line.textStart(), line.textLength() });
    }
    layout.endLayout();
    p.setFont(font);
    qreal y = box.top();
    const int shown = std::min<int>(maxLines, lines.size());
    for (int i = 0; i < shown; ++i) {
        QString part = flat.mid(lines.at(i).first, lines.at(i).second);
        // The last visible line is elided from its start to the end of the whole text, not from
        // its own slice: the slice fits the box, so it would never receive an ellipsis. With five
        // laid-out lines and maxLines 2, line index 1 takes this path.
        if (i == shown - 1 && shown < lines.size())
            part = metrics.elidedText(flat.mid(lines.at(i).first), Qt::ElideRight, box.width());
        p.drawText(QRectF(box.left(), y, box.width(), metrics.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
            part.trimmed());
        y += metrics.lineSpacing();
    }
    // The height counts full line spacings, so two drawn lines return twice lineSpacing(). The
    // height of `box` plays no part; only maxLines limits the text.
    return y - box.top();
}

// A grey tile of the loading placeholder.
class TilePlaceholder final : public QWidget {
public:
    explicit TilePlaceholder(QWidget* parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& colors = theme::colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.surfaceRaised);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.setBrush(theme::withOpacity(colors.textMuted, 0.22));
        // Centre 22 and radius 6 cover 16 to 28, the same place where ProjectTile paints its
        // colour dot, so the dot does not jump when the real tiles arrive.
        p.drawEllipse(QPointF(22, 22), 6, 6);
        p.drawRoundedRect(QRectF(16, 40, width() * 0.6, 12), 6, 6);
        p.drawRoundedRect(QRectF(16, height() - 28, width() * 0.35, 10), 5, 5);
    }
};

QWidget* emptyState(const QString& title, const QString& text, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(u"projectsEmpty"_s);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 36, 0, 36);
    layout->setSpacing(8);
    auto* icon = new QLabel(box);
    // The icon's colour is fixed here; a theme change reaches it because the area then rebuilds
    // the whole column.
    icon->setPixmap(shellPixmap(ShellIcon::folder, theme::colors().textMuted, 36, box->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignHCenter);
    layout->addWidget(icon);
    auto* heading = new QLabel(title, box);
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    heading->setAlignment(Qt::AlignHCenter);
    heading->setFont(MebrixTypography::font(TextStyle::TitleMedium));
    layout->addWidget(heading);
    if (!text.isEmpty()) {
        auto* body = new QLabel(text, box);
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        body->setAlignment(Qt::AlignHCenter);
        body->setProperty("muted", true);
        body->setFont(MebrixTypography::font(TextStyle::BodyMedium));
        layout->addWidget(body);
    }
    return box;
}

} // namespace

ProjectTile::ProjectTile(knowledge::Project project, QWidget* parent)
    : QAbstractButton(parent)
    , m_project(std::move(project))
{
    setObjectName(u"projectTile-"_s + m_project.id);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Spoken: name, then the count (the description is the tile's description).
    const QString count = countText();
    // Name and count are read once. A changed project gets a new tile from
    // ProjectsArea::rebuild(), so they need no updating here.
    setAccessibleName(count.isEmpty() ? m_project.name : m_project.name + u", "_s + count);
    setAccessibleDescription(m_project.description);
    setToolTip(m_project.description.isEmpty() ? QString() : m_project.description.toHtmlEscaped());
}

QString ProjectTile::countText() const
{
    return projects::meetingCountText(m_project.sessionCount);
}

void ProjectTile::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ProjectTile::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ProjectTile::paintEvent(QPaintEvent*)
{
    const auto& colors = theme::colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel border on pixel centres and keeps it inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(hasFocus() ? colors.accent : colors.border, hasFocus() ? 2 : 1));
    p.setBrush(m_hover || isDown() ? theme::mix(colors.surfaceRaised, colors.text, 0.04) : colors.surfaceRaised);
    p.drawRoundedRect(box, 12, 12);

    const qreal pad = 16;
    const qreal inner = width() - 2 * pad;
    p.setPen(Qt::NoPen);
    p.setBrush(projects::projectDotColor(m_project.color));
    p.drawEllipse(QRectF(pad, pad, 12, 12));

    qreal y = pad + 12 + 10;
    p.setPen(colors.text);
    y += drawClampedText(p, QRectF(pad, y, inner, height()), m_project.name,
        MebrixTypography::font(TextStyle::TitleMedium), 2);
    const QFont small = MebrixTypography::font(TextStyle::BodySmall);
    const qreal countHeight = QFontMetricsF(small).height();
    // The count line is anchored to the bottom edge, and its space stays reserved even when the
    // count is unknown and nothing is drawn there.
    const qreal countTop = height() - pad - countHeight;
    if (!m_project.description.isEmpty()) {
        y += 4;
        // Whole description lines that fit between the name and the count, with a gap of 6. If
        // countTop is 168, y is 130 and the line spacing is 16, then 32 / 16 gives 2 lines; with y
        // at 150 only 12 pixels remain and the description is left out.
        const int room = int((countTop - 6 - y) / QFontMetricsF(small).lineSpacing());
        p.setPen(colors.textMuted);
        drawClampedText(p, QRectF(pad, y, inner, height()), m_project.description, small, std::min(2, room));
    }
    const QString count = countText();
    if (!count.isEmpty()) {
        p.setPen(colors.textMuted);
        p.setFont(small);
        p.drawText(QRectF(pad, countTop, inner, countHeight), Qt::AlignLeft | Qt::TextSingleLine, count);
    }
}

TileGrid::TileGrid(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TileGrid::addTile(QWidget* tile)
{
    tile->setParent(this);
    m_tiles << tile;
    // Qt keeps a child hidden when it is added to a parent that is already visible, so it has to
    // be shown explicitly.
    tile->show();
    updateGeometry();
    place();
}

std::pair<int, int> TileGrid::geometryFor(int width)
{
    // The division rounds width / 208 up, so tiles shrink to fill the row instead of leaving a
    // wide gap. At width 800 this gives 1007 / 208 = 4 columns and a side of (800 - 24) / 4 = 194;
    // at 833 it gives 5 columns of 160. Both results are at least 1, even for width 0.
    const int columns = std::max(1, (width + kSpacing + kMaxTile - 1) / (kMaxTile + kSpacing));
    const int side = std::max(1, (width - kSpacing * (columns - 1)) / columns);
    // The cap matters just before a further column appears: at width 832 four columns would be 202
    // wide, so they stay at 200 and a few pixels remain free on the right.
    return { columns, std::min(side, kMaxTile) };
}

int TileGrid::heightForWidth(int width) const
{
    if (m_tiles.isEmpty())
        return 0;
    const auto [columns, side] = geometryFor(width);
    // Rounds up so that a partly filled last row counts. Five tiles at width 800 make 2 rows,
    // hence 2 * 194 + 8 = 396 pixels.
    const int rows = int((m_tiles.size() + columns - 1) / columns);
    return rows * side + (rows - 1) * kSpacing;
}

QSize TileGrid::sizeHint() const
{
    // Before the first layout the width may be 0, which would yield one-pixel tiles; 800 stands in
    // for it.
    const int w = width() > 0 ? width() : 4 * kMaxTile;
    return { w, heightForWidth(w) };
}

void TileGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void TileGrid::place()
{
    const auto [columns, side] = geometryFor(width());
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        m_tiles.at(i)->setGeometry(column * (side + kSpacing), row * (side + kSpacing), side, side);
    }
    // minimumSizeHint() reports a height of 0, so this explicit minimum is what keeps a layout
    // from squeezing the rows and lets the scroll area scroll instead.
    const int needed = heightForWidth(width());
    if (minimumHeight() != needed)
        setMinimumHeight(needed);
}

ProjectsArea::ProjectsArea(transport::PinnedConnection connection, OpenProject open,
    ReloadCounter* reloadCounter, ProjectListSource* source, QWidget* parent)
    : QWidget(parent)
    , m_connection(connection)
    , m_open(std::move(open))
    , m_source(source ? source : new ClientProjectList(connection, this))
    , m_frame(new ScreenFrame(820, this))
    , m_search(new controls::AppTextField(this))
    , m_new(new controls::AppButton(QString(), controls::AppButtonVariant::primary, this))
    , m_scroll(new QScrollArea(this))
    , m_reachability(nullptr)
{
    setObjectName(u"projectsArea"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    m_search->setObjectName(u"projectsSearch"_s);
    toolbar->addWidget(m_search, 1);
    m_new->setObjectName(u"newProject"_s);
    toolbar->addWidget(m_new, 0, Qt::AlignVCenter);
    m_frame->content()->addLayout(toolbar);

    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_frame->content()->addWidget(m_scroll, 1);

    // The watch can call back before the assignment to m_reachability is done, which is why the
    // member starts as null and why refreshNewButton() accepts null too, treating the device as
    // reachable.
    m_reachability = new ReachabilityWatch(this, [this](bool) {
        // The first call comes from inside the watch's constructor; the area refreshes below.
        if (!m_reachability)
            return;
        refreshNewButton();
        rebuild();
    });
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, &ProjectsArea::setSearchText);
    connect(m_source, &ProjectListSource::loaded, this, &ProjectsArea::loaded);
    connect(m_source, &ProjectListSource::failed, this, &ProjectsArea::failed);
    if (reloadCounter)
        connect(reloadCounter, &ReloadCounter::changed, this, &ProjectsArea::reload);
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, [this] {
        retranslate();
        rebuild();
    });
    // retranslate() is needed for a theme change as well, because the plus icon is drawn in the
    // theme's onAccent colour.
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, [this] {
        retranslate();
        rebuild();
    });
    // The right to create and the administrator notice are known once the area sits in the shell.
    QTimer::singleShot(0, this, [this] {
        if (RightsScope* scope = RightsScope::find(this))
            connect(scope, &RightsScope::changed, this, [this] {
                refreshNewButton();
                rebuild();
            });
        refreshNewButton();
        rebuild();
    });
    retranslate();
    refreshNewButton();
    // A source that loads on its own is asked at once. Another source either has a list already,
    // which takes the same path as a fresh load, or delivers one later; until then m_loading is
    // still true from its initialiser and placeholders show.
    if (m_source->loadsOnItsOwn()) {
        rebuild();
        reload();
    } else if (const auto known = m_source->current()) {
        loaded(*known);
    } else {
        rebuild(); // the owner's first load is on its way
    }
}

void ProjectsArea::retranslate()
{
    m_frame->setTitle(L::pick(u"Projekte"_s, u"Projects"_s));
    m_frame->setSubtitle(L::pick(u"Meetings, die zusammengehören."_s, u"Meetings that belong together."_s));
    const QString search = L::pick(u"Projekte durchsuchen"_s, u"Search projects"_s);
    m_search->setHint(search);
    m_search->lineEdit()->setAccessibleName(search);
    m_new->setLabel(L::pick(u"Neues Projekt"_s, u"New project"_s));
    m_new->setLeadingIcon(shellIcon(ShellIcon::plus, theme::colors().onAccent, 18));
}

void ProjectsArea::refreshNewButton()
{
    const rights::UserRights rights = RightsScope::of(this);
    // The button shows only with the right to create and while the device is reachable.
    m_new->setVisible(rights.mayCreateProjects() && (!m_reachability || m_reachability->reachable()));
    m_new->setBusy(m_creating);
    // While a creation runs the button has no action, so a click cannot start a second one;
    // createProject() checks m_creating again for its other callers.
    if (m_creating)
        m_new->setAction(nullptr);
    else
        m_new->setAction([this] { createProject(); });
}

void ProjectsArea::reload()
{
    if (RightsScope::of(this).isPureAdministrator()) {
        // An account without content access asks for none: the notice takes the list's place.
        m_loading = false;
        m_error = nullptr;
        // An empty list, not an unset one: rebuild() must get past its loading and error branches
        // to reach the notice. The source is not asked, and refreshed() is not emitted on this
        // path.
        m_projects = QList<knowledge::Project> {};
        rebuild();
        return;
    }
    // m_projects is kept, so earlier tiles stay on screen during a refetch; placeholders appear
    // only when no list has ever arrived.
    m_loading = true;
    m_error = nullptr;
    rebuild();
    if (m_source)
        m_source->reload();
}

void ProjectsArea::loaded(const QList<knowledge::Project>& projects)
{
    m_projects = projects;
    m_loading = false;
    m_error = nullptr;
    rebuild();
    Q_EMIT refreshed();
}

void ProjectsArea::failed(std::exception_ptr failure)
{
    // The last good list stays in m_projects, so the error card appears above the old tiles. Only
    // a failure without any list leads to Body::error.
    m_error = std::move(failure);
    m_loading = false;
    rebuild();
    Q_EMIT refreshed();
}

void ProjectsArea::setSearchText(const QString& text)
{
    // Ends the round trip with the text field: a call from code stores the text and then sets the
    // field, and the textChanged this causes arrives here with an equal text. Storing before
    // setText() is therefore essential, and the column is rebuilt once.
    if (text == m_searchText)
        return;
    m_searchText = text;
    if (m_search->text() != text)
        m_search->setText(text);
    rebuild();
}

QCoro::Task<> ProjectsArea::createProject()
{
    if (m_creating)
        co_return;
    // The area may be destroyed while the coroutine is suspended, so `self` is checked after each
    // co_await before a member is touched.
    const QPointer<ProjectsArea> self(this);
    auto form = showProjectForm(this, std::nullopt);
    const std::optional<ProjectDraft> draft = co_await std::move(form);
    // A form that yields no draft ends here, before any state has changed.
    if (!self || !draft)
        co_return;
    m_creating = true;
    refreshNewButton();
    const knowledge::ProjectsClient client(m_connection);
    try {
        auto task = client.create(draft->color, draft->description, draft->name);
        co_await std::move(task);
        if (!self)
            co_return;
        m_creating = false;
        refreshNewButton();
        // The new project is not inserted locally; it appears with the refetched list, and
        // refreshed() follows from loaded() or failed().
        reload();
    } catch (const meetings::MeetingException&) {
        if (!self)
            co_return;
        m_creating = false;
        // The exception has to be captured inside the handler, since current_exception() is null
        // outside it. The card then appears like one for a failed load, and its retry button
        // reloads the list without repeating the creation.
        m_error = std::current_exception();
        refreshNewButton();
        rebuild();
        Q_EMIT refreshed();
    }
}

void ProjectsArea::rebuild()
{
    // These pointers refer to children of the column about to be replaced, so they are dropped
    // before accessors could hand out dying widgets.
    m_tiles.clear();
    m_errorCard = nullptr;
    m_retry = nullptr;
    const QWidget* focused = focusWidget();
    QString focusedId;
    // The id is copied, not the tile pointer, because the tile goes away with the old column while
    // its successor carries the same id.
    if (const auto* tile = qobject_cast<const ProjectTile*>(focused))
        focusedId = tile->project().id;

    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 4, 0, 24);
    layout->setSpacing(12);

    m_visible = m_projects ? projects::visibleProjects(*m_projects, m_searchText) : QList<knowledge::Project> {};
    const rights::UserRights rights = RightsScope::of(this);

    if (m_error) {
        auto* card = new ErrorCard;
        card->setObjectName(u"projectsError"_s);
        // Two exception_ptr values are equal when they refer to the same exception object.
        // Rebuilding for a search or a theme change thus reuses the wording, while a new failure
        // gets its own.
        if (!m_wording || m_wordingFor != m_error) {
            const std::exception_ptr failure = m_error;
            m_wording = projects::oncePerLanguage([failure] { return projects::projectFriendlyError(failure, u"projekte"_s); });
            m_wordingFor = m_error;
        }
        card->setError(m_wording());
        m_retry = new controls::AppButton(
            L::pick(u"Erneut versuchen"_s, u"Try again"_s), controls::AppButtonVariant::secondary);
        m_retry->setObjectName(u"projectsRetry"_s);
        m_retry->setAction([this] { reload(); });
        auto* holder = new QWidget;
        auto* holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        holderLayout->setSpacing(8);
        holderLayout->addWidget(card);
        holderLayout->addWidget(m_retry, 0, Qt::AlignLeft);
        // The banner already says that the device does not answer.
        layout->addWidget(new HideWhileUnreachable(holder, column));
        m_errorCard = card;
    }

    // The order of the branches matters: missing data is dealt with first, so an empty m_visible
    // below means that a list is there but has nothing to show.
    if (m_loading && !m_projects) {
        m_body = Body::loading;
        column->setAccessibleName(L::pick(u"Projekte werden geladen"_s, u"Loading projects"_s));
        auto* grid = new TileGrid(column);
        for (int i = 0; i < 4; ++i)
            grid->addTile(new TilePlaceholder(grid));
        layout->addWidget(grid);
    } else if (m_error && !m_projects) {
        m_body = Body::error;
    } else if (m_visible.isEmpty()) {
        // A search of spaces only counts as no search. With real search text this branch wins over
        // the administrator notice.
        if (!m_searchText.trimmed().isEmpty()) {
            m_body = Body::emptySearch;
            layout->addWidget(emptyState(
                L::pick(u"Kein Projekt passt zu dieser Suche."_s, u"No project matches this search."_s), {}, column));
        } else if (rights.isPureAdministrator()) {
            m_body = Body::adminNotice;
            layout->addWidget(new AdminOnlyNotice({}, column));
        } else {
            m_body = Body::empty;
            layout->addWidget(emptyState(L::pick(u"Noch keine Projekte"_s, u"No projects yet"_s),
                L::pick(u"Ein Projekt sammelt die Gespräche zur selben Sache an einem Ort."_s,
                    u"A project keeps the conversations on one matter in a single place."_s),
                column));
        }
    } else {
        m_body = Body::tiles;
        auto* grid = new TileGrid(column);
        grid->setObjectName(u"projectGrid"_s);
        for (const knowledge::Project& project : std::as_const(m_visible)) {
            auto* tile = new ProjectTile(project, grid);
            // The project is captured by value, so the click opens the right one even after
            // m_visible has been replaced.
            connect(tile, &QAbstractButton::clicked, this, [this, project] {
                if (m_open)
                    m_open(project);
            });
            grid->addTile(tile);
            m_tiles << tile;
        }
        layout->addWidget(grid);
    }
    layout->addStretch(1);

    const int scrollPosition = m_scroll->verticalScrollBar()->value();
    // takeWidget() passes ownership back to the caller; setWidget() alone would delete the old
    // column immediately.
    QWidget* old = m_scroll->takeWidget();
    m_scroll->setWidget(column);
    if (old) {
        old->hide();
        // Deletion waits for the event loop because rebuild() can run from inside a click on one
        // of the old column's own children, such as the retry button.
        old->deleteLater();
    }
    m_scroll->verticalScrollBar()->setValue(scrollPosition);
    // Focus returns to the tile of the same project. If a search has filtered it out, no tile
    // takes the focus.
    for (ProjectTile* tile : std::as_const(m_tiles))
        if (!focusedId.isEmpty() && tile->project().id == focusedId)
            tile->setFocus(Qt::OtherFocusReason);
}

} // namespace mebrix::screens
