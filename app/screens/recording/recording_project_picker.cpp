/*
 * Shows the chosen project in a field that looks like a dropdown but opens a searchable sheet.
 * load() fetches the projects once, at construction, and rebuild() redraws the field from
 * m_selected and m_projects. Opening the field runs choose(), which awaits the sheet, updates
 * m_selected, redraws and then tells the owner through the callback. In the lists and the field an
 * empty id stands for "No project", while m_selected holds no value for it.
 */
#include "screens/recording/recording_project_picker.h"

#include "controls/searchable_select_dialog.h"
#include "knowledge/projects_client.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "meetings/meeting_exception.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

namespace {

// A dropdown whose popup is the searchable selection sheet.
class SearchingCombo final : public QComboBox {
public:
    SearchingCombo(std::function<void()> open, QWidget* parent)
        : QComboBox(parent)
        , m_open(std::move(open))
    {
    }
    // The base method is not called, so the built-in popup stays closed; mouse and keyboard both
    // open a combo box through this method.
    void showPopup() override
    {
        if (m_open)
            m_open();
    }

private:
    std::function<void()> m_open;
};

// A colour that cannot be parsed falls back to the accent of the current theme, which is one
// reason a theme change runs rebuild().
QColor projectDot(const knowledge::Project& project)
{
    const auto rgb = knowledge::parseHexColor(project.color);
    return rgb ? QColor::fromRgba(*rgb) : theme::colors().accent;
}

} // namespace

RecordingProjectPicker::RecordingProjectPicker(transport::PinnedConnection connection,
    std::optional<QString> selected, OnChange onChange, bool enabled, QWidget* parent)
    : QWidget(parent)
    , m_connection(std::move(connection))
    , m_selected(selected && !selected->isEmpty() ? selected : std::nullopt)
    , m_onChange(std::move(onChange))
    , m_enabled(enabled)
    , m_label(new QLabel(this))
    , m_field(new SearchingCombo([this] { choose(); }, this))
{
    setObjectName(u"recordingProjectPicker"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_label->setFont(MebrixTypography::font(TextStyle::LabelLarge));
    m_label->setBuddy(m_field);
    layout->addWidget(m_label);
    m_field->setObjectName(u"recordingProjectField"_s);
    m_field->setFont(MebrixTypography::font(TextStyle::BodyMedium));
    m_field->setMinimumHeight(40);
    m_field->setEnabled(enabled);
    layout->addWidget(m_field);
    // Disabling the field leaves the label at full strength; the effect dims both together.
    if (!enabled) {
        auto* dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.45);
        setGraphicsEffect(dim);
    }
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &RecordingProjectPicker::rebuild);
    connect(&theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this,
        &RecordingProjectPicker::rebuild);
    rebuild();
    load();
}

QCoro::Task<> RecordingProjectPicker::load()
{
    const QPointer<RecordingProjectPicker> self(this);
    QList<knowledge::Project> projects;
    try {
        const knowledge::ProjectsClient client(m_connection, std::chrono::seconds(15));
        auto listing = client.list();
        projects = (co_await std::move(listing)).projects;
    } catch (const meetings::MeetingException&) {
        // "No project" stays the only choice; the recording can still start.
    }
    // The await may outlast the picker. When listing failed, the code still goes on with an empty
    // list, so loaded() is emitted in that case too.
    if (!self)
        co_return;
    m_projects = projects;
    m_loaded = true;
    rebuild();
    Q_EMIT loaded();
}

// The field holds exactly one entry, the current choice. A selected id that is not in m_projects,
// as before the list has arrived, leaves the text blank but stays selected; the rebuild() at the
// end of load() then fills in name and dot.
void RecordingProjectPicker::rebuild()
{
    m_label->setText(L::pick(u"Projekt"_s, u"Project"_s));
    QString shown;
    QIcon dot;
    if (m_selected) {
        for (const auto& project : std::as_const(m_projects))
            if (project.id == *m_selected) {
                shown = project.name;
                dot = controls::colorDotIcon(projectDot(project));
            }
    } else {
        shown = L::pick(u"Kein Projekt"_s, u"No project"_s);
    }
    m_field->clear();
    m_field->addItem(dot, shown, m_selected.value_or(QString()));
    m_field->setAccessibleName(L::pick(u"Projekt"_s, u"Project"_s));
}

QCoro::Task<> RecordingProjectPicker::choose()
{
    if (!m_enabled)
        co_return;
    // The picker can go away while the sheet is open, hence the guard before m_selected is
    // written.
    const QPointer<RecordingProjectPicker> self(this);
    controls::SearchableSelectOptions options;
    options.title = L::pick(u"Projekt wählen"_s, u"Select project"_s);
    options.searchHint = L::pick(u"Projekt suchen"_s, u"Search projects"_s);
    options.items.append({ QString(), L::pick(u"Kein Projekt"_s, u"No project"_s), QIcon() });
    for (const auto& project : std::as_const(m_projects))
        options.items.append({ project.id, project.name, controls::colorDotIcon(projectDot(project)) });
    options.preselected = m_selected.value_or(QString());
    auto picking = controls::showSearchableSelect(this, options);
    const std::optional<QString> chosen = co_await std::move(picking);
    // Two kinds of empty are told apart: no value leaves the selection as it was, while an empty
    // string is the "No project" row and clears it.
    if (!self || !chosen)
        co_return;
    m_selected = chosen->isEmpty() ? std::nullopt : chosen;
    rebuild();
    // The callback comes last, when field and selection already agree. It also runs when the same
    // project is picked again.
    if (m_onChange)
        m_onChange(m_selected);
}

} // namespace mebrix::screens
