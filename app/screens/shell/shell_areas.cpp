/*
 * Builds pages shown in the shell: a notice for accounts that manage users, the administration
 * page, and the detail pages of a meeting and a project. The pages based on AreaPage sit in a
 * ScreenFrame and set their texts in retranslate(). watchChanges() runs that at once, again from
 * the event loop, and then whenever the language or the rights change. The notice stands apart,
 * with its own layout and language connection.
 */
#include "screens/shell/shell_areas.h"

#include "controls/app_button.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "screens/meeting_detail/meeting_detail_screen.h"
#include "screens/shell/rights_scope.h"
#include "screens/shell/screen_frame.h"
#include "screens/shell/shell_icons.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"

#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

namespace {

QLabel* textLabel(TextStyle style, QWidget* parent, bool muted = false)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(MebrixTypography::font(style));
    if (muted)
        label->setProperty("muted", true);
    return label;
}

} // namespace

AdminOnlyNotice::AdminOnlyNotice(std::function<void()> goToAdministration, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"adminOnlyNotice"_s);
    auto* centring = new QHBoxLayout(this);
    centring->setContentsMargins(0, 24, 0, 24);
    auto* column = new QWidget(this);
    column->setMaximumWidth(420);
    centring->addStretch(1);
    // The column gets nearly all the width up to its 420 pixels; beyond that the two side
    // stretches share the rest and keep it centred.
    centring->addWidget(column, 100);
    centring->addStretch(1);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* icon = new QLabel(column);
    icon->setPixmap(shellPixmap(ShellIcon::key, theme::colors().accent, 32, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignHCenter);
    layout->addWidget(icon);
    m_headline = textLabel(TextStyle::TitleMedium, column);
    m_headline->setAlignment(Qt::AlignHCenter);
    m_text = textLabel(TextStyle::BodyMedium, column, true);
    m_text->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_headline);
    layout->addWidget(m_text);
    // Without a callback there is no button, and retranslate() skips its label.
    if (goToAdministration) {
        m_button = new controls::AppButton(QString(), controls::AppButtonVariant::secondary, column);
        m_button->setAction(std::move(goToAdministration));
        layout->addSpacing(6);
        layout->addWidget(m_button, 0, Qt::AlignHCenter);
    }
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &AdminOnlyNotice::retranslate);
    // Gives the labels and the button their first texts, so it has to follow their creation.
    retranslate();
}

void AdminOnlyNotice::retranslate()
{
    m_headline->setText(
        L::pick(u"Dieses Konto verwaltet Nutzer und Rechte."_s, u"This account manages users and rights."_s));
    m_text->setText(L::pick(
        u"Es sieht bewusst keine Meetings und keine Projekte. Administration und Inhalt sind getrennt, damit niemand sich selbst Zugriff geben kann."_s,
        u"It deliberately sees no meetings and no projects. Administration and content are kept apart so that nobody can grant themselves access."_s));
    if (m_button)
        m_button->setLabel(L::pick(u"Zur Administration"_s, u"Go to administration"_s));
}

AreaPage::AreaPage(int maxWidth, QWidget* parent)
    : QWidget(parent)
    , m_frame(new ScreenFrame(maxWidth, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
}

// To be called at the end of a subclass constructor: it runs retranslate() at once, which reads
// members the subclass must have set by then. From AreaPage's own constructor the call would not
// reach the subclass.
void AreaPage::watchChanges()
{
    connect(
        &l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, [this] { retranslate(); });
    // The rights scope is found once the page sits inside the shell.
    QTimer::singleShot(0, this, [this] {
        // Looked up once, on the next pass of the event loop, so the page has to be in the shell's
        // tree by then to follow the rights. With the page as the timer's context, nothing runs if
        // it is deleted first.
        if (RightsScope* scope = RightsScope::find(this))
            connect(scope, &RightsScope::changed, this, [this] { retranslate(); });
        retranslate();
    });
    // Fills in the texts now, without waiting for the timer.
    retranslate();
}

AdminArea::AdminArea(std::function<void()> goToSettings, QWidget* parent)
    : AreaPage(820, parent)
    , m_goToSettings(std::move(goToSettings))
{
    setObjectName(u"adminArea"_s);
    frame()->content()->addStretch(1);
    watchChanges();
}

void AdminArea::retranslate()
{
    frame()->setTitle(u"Administration"_s);
    frame()->setSubtitle(L::pick(u"Nutzer, Rollen und Projekte"_s, u"Users, roles and projects"_s));
    // The callback is copied, not moved, because each later retranslate() hands it over again.
    frame()->setBackLink(L::pick(u"Zurück zu den Einstellungen"_s, u"Back to settings"_s), m_goToSettings);
}

// The label comes as a function so that each retranslate() can ask for it again, for example after
// a language change.
MeetingDetailPage::MeetingDetailPage(MeetingDetailTarget target, std::function<QString()> backLabel,
    std::function<void()> back, MeetingDetailInputs inputs, QWidget* parent)
    : AreaPage(1440, parent)
    , m_target(std::move(target))
    , m_backLabel(std::move(backLabel))
    , m_back(std::move(back))
{
    // A meeting with the id "42" gets the object name "meeting-42".
    setObjectName(u"meeting-"_s + m_target.meeting.id);
    // The meeting screen shows its own title row (with the actions menu).
    frame()->titleLabel()->hide();
    m_screen = new MeetingDetailScreen(std::move(inputs), this);
    // The stretch gives the screen all the height below the header.
    frame()->content()->addWidget(m_screen, 1);
    watchChanges();
}

void MeetingDetailPage::retranslate()
{
    frame()->setBackLink(m_backLabel(), m_back);
    // Setting the text does not bring the hidden title label back.
    frame()->setTitle(m_target.meeting.title);
}

ProjectDetailPage::ProjectDetailPage(ProjectDetailTarget target, std::function<QString()> backLabel,
    std::function<void()> back, ProjectDetailInputs inputs, QWidget* parent)
    : AreaPage(820, parent)
    , m_target(std::move(target))
    , m_backLabel(std::move(backLabel))
    , m_back(std::move(back))
{
    setObjectName(u"project-"_s + m_target.project.id);
    // The detail shows its own header (with the lead's menu); it scrolls below the back link.
    frame()->titleLabel()->hide();
    // A later setSubtitle() with text would show this label again, so this page's retranslate()
    // must not set one.
    frame()->subtitleLabel()->hide();
    m_screen = new ProjectDetailScreen(std::move(inputs));
    auto* scroll = new QScrollArea(this);
    // The detail follows the viewport's width instead of keeping its own size. With the horizontal
    // bar off, a part that cannot shrink to that width has no bar to reach it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the scroll area itself out of the tab order; the controls inside still take the focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    // The screen was made without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(m_screen);
    frame()->content()->addWidget(scroll, 1);
    watchChanges();
}

void ProjectDetailPage::retranslate()
{
    // Only the back link is set here, as the project screen brings its own header.
    frame()->setBackLink(m_backLabel(), m_back);
}

} // namespace mebrix::screens
