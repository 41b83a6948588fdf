/*
 * Lets the user narrow a list by typing and pick one entry, then hands its value to an awaiting
 * coroutine. The constructor creates one row per item, and later searches only hide or show these
 * rows, so a row number stays valid as an index into the items. Clicks, activation and Enter in
 * the search field all end in the same choosing step, which emits the value before it finishes the
 * sheet. Colours are set again at each theme change.
 */
#include "controls/searchable_select_dialog.h"

#include "controls/app_button.h"
#include "controls/app_text_field.h"
#include "controls/dialog_parts.h"
#include "controls/sheet_card.h"
#include "l10n/l.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"
#include "theme/theme_style_sheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace mebrix::controls {

using l10n::L;

namespace {

// Every row carries its value under one role; the mark is set only on preselected rows, so its
// absence reads as false.
constexpr int kMarkedRole = Qt::UserRole + 1;
constexpr int kValueRole = Qt::UserRole;
constexpr int kLeadingSize = 20;

// Draws a check mark at the right end of the marked row.
class MarkedRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The base class paints the row first, so the tick lies over its background and label. With a
    // right edge at 500 the tick is centred on x 482 and runs from 477 to 487.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (!index.data(kMarkedRole).toBool())
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(theme::colors().accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF centre(option.rect.right() - 18, option.rect.center().y());
        const QPointF tick[]
            = { centre + QPointF(-5, 0), centre + QPointF(-1.5, 3.5), centre + QPointF(5, -4) };
        painter->drawPolyline(tick, 3);
        painter->restore();
    }

    // The minimum of 36 matches the one in filter(), which works out the list's height from it;
    // change both together.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), 36));
        return size;
    }
};

} // namespace

// Paints at double resolution so the dot stays sharp on dense screens. A diameter of 10 gives a
// 20-unit canvas, 40 real pixels wide, with an inset of 5 on each side. A diameter above 20
// enlarges the canvas instead, and the inset becomes 0.
QIcon colorDotIcon(const QColor& color, int diameter)
{
    const qreal ratio = 2.0;
    const int canvas = std::max(diameter, kLeadingSize);
    QPixmap dot(QSize(canvas, canvas) * ratio);
    // Has to be set before the painter opens, so that the drawing below can use logical units.
    dot.setDevicePixelRatio(ratio);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const qreal inset = (canvas - diameter) / 2.0;
    painter.drawEllipse(QRectF(inset, inset, diameter, diameter));
    return QIcon(dot);
}

SearchableSelectDialog::SearchableSelectDialog(QWidget* anchor, const SearchableSelectOptions& options)
    : ModalSheet(anchor, width)
    , m_items(options.items)
    , m_search(new AppTextField(card()))
    , m_list(new QListWidget(card()))
    , m_noMatch(new QLabel(L::pick(QStringLiteral("Kein Treffer."), QStringLiteral("No matches.")), card()))
    , m_cancel(new AppButton(
          L::pick(QStringLiteral("Abbrechen"), QStringLiteral("Cancel")), AppButtonVariant::text, card()))
{
    setTitle(options.title);
    m_search->setHint(options.searchHint);
    // Lets eventFilter() see the Down key before the line edit does.
    m_search->lineEdit()->installEventFilter(this);
    connect(m_search, &AppTextField::edited, this, &SearchableSelectDialog::filter);
    connect(m_search, &AppTextField::submitted, this, &SearchableSelectDialog::chooseOnlyVisible);

    m_list->setAccessibleName(options.title);
    // A view does not take ownership of its delegate, so the list is also made its parent.
    m_list->setItemDelegate(new MarkedRowDelegate(m_list));
    m_list->setIconSize(QSize(kLeadingSize, kLeadingSize));
    // The view may then measure one row for all, and filter() likewise multiplies a single row
    // height.
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setCursor(Qt::PointingHandCursor);
    const QString current = L::pick(QStringLiteral("Aktuelle Auswahl"), QStringLiteral("Current choice"));
    // Rows without a picture keep its room when others have one, so the labels line up.
    const bool anyLeading = std::any_of(
        m_items.cbegin(), m_items.cend(), [](const auto& item) { return !item.leading.isNull(); });
    QPixmap blank(kLeadingSize, kLeadingSize);
    blank.fill(Qt::transparent);
    for (const SearchableSelectItem& item : std::as_const(m_items)) {
        const QIcon leading = item.leading.isNull() && anyLeading ? QIcon(blank) : item.leading;
        auto* row = new QListWidgetItem(leading, item.label, m_list);
        row->setData(kValueRole, item.value);
        // The test is by value: if several items share the preselected value, each gets the mark,
        // and the loop at the end leaves the last of them current.
        if (options.preselected && item.value == *options.preselected) {
            row->setData(kMarkedRole, true);
            row->setData(Qt::AccessibleDescriptionRole, current);
            QFont bold = m_list->font();
            bold.setWeight(QFont::DemiBold);
            row->setFont(bold);
        }
    }
    // Where the platform activates items on a single click, one click can raise both signals;
    // choose() ignores calls once the sheet is finished.
    connect(m_list, &QListWidget::itemClicked, this,
        [this](QListWidgetItem* item) { choose(m_list->row(item)); });
    connect(m_list, &QListWidget::itemActivated, this,
        [this](QListWidgetItem* item) { choose(m_list->row(item)); });
    restyleList();
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this,
        &SearchableSelectDialog::restyleList);

    m_noMatch->setProperty("muted", true);
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_noMatch->setMinimumHeight(56);
    m_cancel->setAction([this] { finish(SheetOutcome::cancelled); });

    auto* layout = dialog_parts::column(card());
    layout->addWidget(dialog_parts::title(options.title, card()));
    layout->addWidget(m_search);
    layout->addWidget(m_list);
    layout->addWidget(m_noMatch);
    auto* buttons = dialog_parts::buttonRow();
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    setInitialFocus(m_search->lineEdit());
    // Run once with no search text to set the first list height and the visibility of the "no
    // matches" label. It comes before the scrolling below, which needs the final height.
    filter(QString());
    // Start at the current choice, so it is in view and the arrow keys go on from there.
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->data(kMarkedRole).toBool()) {
            m_list->setCurrentRow(row);
            m_list->scrollToItem(m_list->item(row), QAbstractItemView::EnsureVisible);
        }
    }
}

QLineEdit* SearchableSelectDialog::searchField() const
{
    return m_search->lineEdit();
}

QStringList SearchableSelectDialog::visibleValues() const
{
    QStringList values;
    for (int row = 0; row < m_list->count(); ++row) {
        if (!m_list->item(row)->isHidden())
            values.append(m_list->item(row)->data(kValueRole).toString());
    }
    return values;
}

// Relies on rows and m_items having the same order and count, since it reads the label from
// m_items and hides the row of the same number. Blanks around the search text are dropped, so a
// search of blanks alone shows every row.
void SearchableSelectDialog::filter(const QString& search)
{
    const QString needle = search.trimmed().toLower();
    int visible = 0;
    for (int row = 0; row < m_list->count(); ++row) {
        const bool match = needle.isEmpty() || m_items[row].label.toLower().contains(needle);
        m_list->item(row)->setHidden(!match);
        visible += match ? 1 : 0;
    }
    m_list->setVisible(visible > 0);
    m_noMatch->setVisible(visible == 0);
    if (visible > 0) {
        // The list shrinks to its visible rows up to the cap. With rows of 36 and no frame, 3 rows
        // give 3 * 36 + 4 = 112, while 8 rows would need 292 and are held at 280, where the list
        // scrolls.
        const int rowHeight = std::max(m_list->sizeHintForRow(0), 36);
        m_list->setFixedHeight(std::min(maxListHeight, visible * rowHeight + 2 * m_list->frameWidth() + 4));
    }
}

// Common end of all ways to pick. Out-of-range and hidden rows are turned down here, so callers
// may pass -1 for "nothing".
void SearchableSelectDialog::choose(int row)
{
    if (isFinished() || row < 0 || row >= m_list->count() || m_list->item(row)->isHidden())
        return;
    // Emitted before finish(), so that the receiver in showSearchableSelect() has stored the value
    // by the time the waiting coroutine goes on.
    Q_EMIT chosen(m_list->item(row)->data(kValueRole).toString());
    finish(SheetOutcome::accepted);
}

void SearchableSelectDialog::chooseOnlyVisible()
{
    int only = -1;
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->isHidden())
            continue;
        if (only >= 0)
            return; // more than one: Enter does nothing
        only = row;
    }
    // Still -1 when no row is visible, which choose() rejects.
    choose(only);
}

// The colours are baked into the style text, so a theme change needs the whole sheet built anew.
// The marked row's tick is not part of it: the delegate reads the accent colour at each paint.
void SearchableSelectDialog::restyleList()
{
    const auto& colors = theme::colors();
    m_list->setStyleSheet(
        QStringLiteral("QListWidget { background: transparent; border: none; outline: 0; }"
                       "QListWidget::item { color: %1; padding: 6px 8px; border-radius: 8px; }"
                       "QListWidget::item:hover { background: %2; }"
                       "QListWidget::item:selected { background: %3; color: %1; }")
            .arg(theme::cssColor(colors.text), theme::cssColor(colors.surfaceRaised),
                theme::cssColor(theme::withOpacity(colors.accent, 0.14))));
}

bool SearchableSelectDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Down from the search field walks on into the list.
    if (watched == m_search->lineEdit() && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && m_list->isVisible()) {
        m_list->setFocus(Qt::TabFocusReason);
        // A current row that is still visible is kept, so the walk starts at the preselected item.
        // Only if there is none, or the search has hidden it, does the first visible row become
        // current.
        if (!m_list->currentItem() || m_list->currentItem()->isHidden()) {
            for (int row = 0; row < m_list->count(); ++row) {
                if (!m_list->item(row)->isHidden()) {
                    m_list->setCurrentRow(row);
                    break;
                }
            }
        }
        // Consumes the key, so the line edit does not handle it as well.
        return true;
    }
    return ModalSheet::eventFilter(watched, event);
}

QCoro::Task<std::optional<QString>> showSearchableSelect(QWidget* parent, SearchableSelectOptions options)
{
    auto* dialog = new SearchableSelectDialog(parent, options);
    // Shared between this coroutine and the slot, so the storage lives as long as either still
    // holds it.
    auto value = std::make_shared<std::optional<QString>>();
    QObject::connect(
        dialog, &SearchableSelectDialog::chosen, dialog, [value](const QString& chosen) { *value = chosen; });
    const SheetOutcome outcome = co_await runSheet(dialog);
    // Any outcome other than accepted yields no value, whatever the slot may have stored.
    co_return outcome == SheetOutcome::accepted ? *value : std::nullopt;
}

} // namespace mebrix::controls
