#pragma once

#include "controls/modal_sheet.h"

#include <QIcon>
#include <optional>

class QLabel;
class QListWidget;
class QLineEdit;

namespace mebrix::controls {

class AppButton;
class AppTextField;

struct SearchableSelectItem {
    QString value;
    QString label;
    // An avatar or a colour dot before the label; none for plain rows.
    QIcon leading;
};

// A round dot in `color`, `diameter` pixels across, centred in the list's 20-pixel picture room (the
// projects' colour marks).
QIcon colorDotIcon(const QColor& color, int diameter = 10);

struct SearchableSelectOptions {
    QString title;
    QString searchHint;
    // The value marked as the current choice.
    std::optional<QString> preselected;
    QList<SearchableSelectItem> items;
};

// A search field with the focus over the list of items whose label contains the search text
// (ignoring case and surrounding blanks), in their given order. Enter picks the only visible item.
class SearchableSelectDialog final : public ModalSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchableSelectDialog)
public:
    SearchableSelectDialog(QWidget* anchor, const SearchableSelectOptions& options);

    QLineEdit* searchField() const;
    QListWidget* list() const { return m_list; }
    QLabel* noMatchLabel() const { return m_noMatch; }
    AppButton* cancelButton() const { return m_cancel; }
    // The values shown now, top to bottom.
    QStringList visibleValues() const;

    static constexpr int width = 520;
    static constexpr int maxListHeight = 280;

Q_SIGNALS:
    void chosen(const QString& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void filter(const QString& search);
    void choose(int row);
    void chooseOnlyVisible();
    void restyleList();

    QList<SearchableSelectItem> m_items;
    AppTextField* m_search;
    QListWidget* m_list;
    QLabel* m_noMatch;
    AppButton* m_cancel;
};

// The chosen item's value; none for "Abbrechen" / "Cancel" or when dismissed.
QCoro::Task<std::optional<QString>> showSearchableSelect(QWidget* parent, SearchableSelectOptions options);

} // namespace mebrix::controls
