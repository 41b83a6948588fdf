/*
 * Builds the sheet in which a project is created, edited or managed, and hands back the entered
 * name, description and colour as a draft. The chosen colour lives in m_color: the preset swatches
 * and the picker change it through setCurrentColor, which then updates the swatches to match.
 * Submitting checks the name, replaces a colour that does not parse, emits the draft and only then
 * finishes the sheet. showProjectForm wraps this in a coroutine that keeps the emitted draft while
 * the sheet runs and returns it if the outcome was accepted.
 */
#include "screens/projects/project_form_dialog.h"

#include "controls/app_button.h"
#include "controls/app_text_field.h"
#include "controls/dialog_parts.h"
#include "controls/sheet_card.h"
#include "knowledge/projects_client.h"
#include "l10n/l.h"
#include "screens/projects/color_picker.h"
#include "screens/projects/project_texts.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using namespace Qt::StringLiterals;

ColorSwatch::ColorSwatch(const QString& color, QWidget* parent)
    : QAbstractButton(parent)
    , m_color(color)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(34, 34);
    // A click leaves no state in the button; the frame follows m_current, which the dialog sets by
    // comparing colours.
    setCheckable(false);
}

void ColorSwatch::setColorText(const QString& color)
{
    m_color = color;
    update();
}

void ColorSwatch::setCurrent(bool current)
{
    m_current = current;
    update();
}

void ColorSwatch::paintEvent(QPaintEvent*)
{
    const auto& colors = theme::colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF dot = QRectF(3, 3, 28, 28);
    p.setPen(QPen(theme::withOpacity(colors.text, 0.18), 1));
    p.setBrush(projects::projectDotColor(m_color));
    // The outline is centred on its path, so the half-pixel inset keeps the 1-pixel line inside
    // the 28-pixel square.
    p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
    // Being current wins over focus: the accent frame appears only on a focused swatch that is not
    // current. The 2-pixel pen on a path from 1 to 33 reaches exactly the widget's edges at 0 and
    // 34.
    if (m_current || hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(m_current ? colors.text : colors.accent, 2));
        p.drawEllipse(QRectF(1, 1, 32, 32));
    }
}

// Members are initialised in the order the class declares them, so m_color is set before m_picker
// reads it. Without a project the first preset is the starting colour. A member section widens the
// sheet and changes the title.
ProjectFormDialog::ProjectFormDialog(
    QWidget* anchor, const std::optional<knowledge::Project>& project, QWidget* members)
    : ModalSheet(anchor, members ? 560 : 480)
    , m_color(project ? project->color : projects::kPresetColors.front())
    , m_title(nullptr)
    , m_name(new controls::AppTextField(card()))
    , m_description(new controls::AppTextField(card()))
    , m_custom(new ColorSwatch(QString(), card()))
    , m_toggle(new controls::AppButton(QString(), controls::AppButtonVariant::text, card()))
    , m_picker(new MebrixColorPicker(projects::projectDotColor(m_color), card()))
    , m_cancel(new controls::AppButton(L::pick(u"Abbrechen"_s, u"Cancel"_s), controls::AppButtonVariant::text, card()))
    , m_submit(new controls::AppButton(project ? L::pick(u"Speichern"_s, u"Save"_s) : L::pick(u"Anlegen"_s, u"Create"_s),
          controls::AppButtonVariant::primary, card()))
{
    setObjectName(u"projectForm"_s);
    const QString title = !project ? L::pick(u"Neues Projekt"_s, u"New project"_s)
        : members                  ? L::pick(u"Projekt verwalten"_s, u"Manage project"_s)
                                   : L::pick(u"Projekt bearbeiten"_s, u"Edit project"_s);
    setTitle(title);
    m_name->setObjectName(u"projectName"_s);
    m_name->setLabel(u"Name"_s);
    m_name->setMaxLength(knowledge::ProjectsClient::kMaxNameLength);
    m_description->setObjectName(u"projectDescription"_s);
    m_description->setLabel(L::pick(u"Beschreibung (optional)"_s, u"Description (optional)"_s));
    m_description->setLines(3, 6);
    if (project) {
        m_name->setText(project->name);
        m_description->setText(project->description);
    }
    connect(m_name, &controls::AppTextField::submitted, this, &ProjectFormDialog::submit);
    // Typing takes away the error that submit sets for an empty name.
    connect(m_name, &controls::AppTextField::edited, this, [this] { m_name->setErrorText(std::nullopt); });

    auto* layout = controls::dialog_parts::column(card());
    m_title = controls::dialog_parts::title(title, card());
    layout->addWidget(m_title);
    layout->addWidget(m_name);
    layout->addWidget(m_description);

    auto* colourLabel = new QLabel(L::pick(u"Farbe"_s, u"Colour"_s), card());
    colourLabel->setTextFormat(Qt::PlainText);
    colourLabel->setFont(theme::MebrixTypography::font(theme::TextStyle::LabelLarge));
    layout->addWidget(colourLabel);
    auto* palette = new QHBoxLayout;
    palette->setSpacing(4);
    for (const QString& preset : projects::kPresetColors) {
        auto* swatch = new ColorSwatch(preset, card());
        swatch->setToolTip(L::pick(u"Farbe wählen"_s, u"Choose colour"_s));
        swatch->setAccessibleName(L::pick(u"Farbe wählen"_s, u"Choose colour"_s) + u" "_s + preset);
        // The preset is captured by value because the handler outlives the loop. The picker is
        // moved along so that it opens at the chosen colour.
        connect(swatch, &QAbstractButton::clicked, this, [this, preset] {
            setCurrentColor(preset);
            m_picker->setColor(projects::projectDotColor(preset));
        });
        palette->addWidget(swatch);
        m_presets << swatch;
    }
    m_custom->setToolTip(L::pick(u"Eigene"_s, u"Custom"_s));
    m_custom->setAccessibleName(L::pick(u"Eigene"_s, u"Custom"_s));
    // Set once and never cleared: refreshSwatches shows this swatch only while no preset matches,
    // so whenever it is visible it holds the current colour.
    m_custom->setCurrent(true);
    connect(m_custom, &QAbstractButton::clicked, this, [this] {
        m_picker->show();
        m_toggle->setChecked(true);
    });
    palette->addWidget(m_custom);
    palette->addStretch(1);
    layout->addLayout(palette);
    m_toggle->setObjectName(u"customColourToggle"_s);
    m_toggle->setLabel(L::pick(u"Eigene Farbe"_s, u"Custom colour"_s));
    m_toggle->setCheckable(true);
    // The picker's visibility is the one state here; the check mark is read back from it after the
    // flip, so the two cannot drift apart.
    m_toggle->setAction([this] {
        m_picker->setVisible(!m_picker->isVisible());
        m_toggle->setChecked(m_picker->isVisible());
    });
    layout->addWidget(m_toggle, 0, Qt::AlignLeft);
    m_picker->hide();
    connect(m_picker, &MebrixColorPicker::colorPicked, this,
        [this](const QColor& color) { setCurrentColor(projects::hexText(color)); });
    layout->addWidget(m_picker);
    if (members) {
        // Ownership passes to the card, so the section is deleted along with it.
        members->setParent(card());
        layout->addWidget(members);
    }

    m_cancel->setAction([this] { finish(controls::SheetOutcome::cancelled); });
    m_submit->setAction([this] { submit(); });
    auto* buttons = controls::dialog_parts::buttonRow();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_submit);
    layout->addLayout(buttons);
    setInitialFocus(m_name->lineEdit());
    // Reading order; the multi-line editor and the swatches are made after the picker.
    QList<QWidget*> order { m_name->lineEdit(), m_description->textEdit() };
    for (ColorSwatch* swatch : std::as_const(m_presets))
        order << swatch;
    order << m_custom << m_toggle << m_picker->hexField()->lineEdit();
    // With a member section the two buttons stay out of the chain, since linking them here would
    // put them directly after the hex field, ahead of the section's own controls.
    if (!members)
        order << m_cancel << m_submit;
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    // Needed once at the end: the custom swatch was made with an empty colour, and no preset is
    // framed yet.
    refreshSwatches();
}

// Takes the text unchecked and leaves the picker as it is; a caller that wants the picker to
// follow moves it itself.
void ProjectFormDialog::setCurrentColor(const QString& color)
{
    m_color = color;
    refreshSwatches();
}

void ProjectFormDialog::refreshSwatches()
{
    bool preset = false;
    for (ColorSwatch* swatch : std::as_const(m_presets)) {
        // Case is ignored because hexText writes capitals while a stored colour may not: "#7877c6"
        // has to match a preset "#7877C6".
        const bool same = swatch->colorText().compare(m_color, Qt::CaseInsensitive) == 0;
        swatch->setCurrent(same);
        preset = preset || same;
    }
    m_custom->setVisible(!preset);
    m_custom->setColorText(m_color);
}

void ProjectFormDialog::submit()
{
    // A second trigger after the sheet has finished must not emit another draft.
    if (isFinished())
        return;
    // A name of spaces only counts as empty; the sheet then stays open with the cursor back in the
    // field.
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        m_name->setErrorText(L::pick(u"Bitte geben Sie einen Namen ein."_s, u"Please enter a name."_s));
        m_name->lineEdit()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A colour the device sent that does not parse is stored as the default.
    QString color = m_color;
    if (!knowledge::parseHexColor(color))
        color = projects::kPresetColors.front();
    // The draft has to go out before finish, because showProjectForm reads it as soon as the
    // sheet's outcome arrives.
    Q_EMIT submitted({ name, m_description->text().trimmed(), color });
    finish(controls::SheetOutcome::accepted);
}

QCoro::Task<std::optional<ProjectDraft>> showProjectForm(
    QWidget* parent, std::optional<knowledge::Project> project, QWidget* members)
{
    auto* dialog = new ProjectFormDialog(parent, project, members);
    // Shared between the coroutine and the handler, so the storage lasts as long as either of them
    // holds it.
    auto draft = std::make_shared<std::optional<ProjectDraft>>();
    QObject::connect(dialog, &ProjectFormDialog::submitted, dialog,
        [draft](const ProjectDraft& submitted) { *draft = submitted; });
    const controls::SheetOutcome outcome = co_await controls::runSheet(dialog);
    co_return outcome == controls::SheetOutcome::accepted ? *draft : std::nullopt;
}

} // namespace mebrix::screens
