/*
 * Shows who has read access to one meeting and lets the user grant or withdraw it. The shares and
 * the selectable users are held as plain lists, and rebuild() redraws the rows, the error line and
 * the button actions from them together with the busy, loaded and failure state. load() fills both
 * lists once; add() and remove() send their request through step(), which then fetches the shares
 * again, so the rows come from the service's answer and not from a local edit. State is therefore
 * changed first and rebuild() called after it. The network calls are coroutines that may resume
 * after the dialog is gone, so they check a guarded pointer before touching members.
 */
#include "screens/meeting_detail/share_dialog.h"

#include "controls/app_button.h"
#include "controls/dialog_parts.h"
#include "controls/searchable_select_dialog.h"
#include "controls/sheet_card.h"
#include "friendly_errors/friendly_error.h"
#include "l10n/l.h"
#include "meetings/meeting_exception.h"
#include "screens/meeting_detail/detail_icons.h"
#include "theme/current_theme.h"
#include "theme/mebrix_typography.h"
#include "widgets/mebrix_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;
using namespace Qt::StringLiterals;

namespace {

// Renders an avatar widget off screen. The pixmap is 40 by 40 pixels with a ratio of 2, so it
// still measures 20 by 20 in layout units but stays sharp on high-density screens.
QIcon avatarIcon(const QString& name, const std::optional<QString>& key)
{
    widgets::MebrixAvatar avatar(name, key, 20);
    avatar.resize(20, 20);
    QPixmap pixmap(QSize(20, 20) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves the widget's window background out, so the
    // transparent fill survives around the avatar.
    avatar.render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
    return QIcon(pixmap);
}

// A display name that is missing or only whitespace falls back to the user name, so a picker entry
// does not go blank for lack of one.
QString shownName(const rights::SelectableUser& user)
{
    const QString display = user.displayName.value_or(QString()).trimmed();
    return display.isEmpty() ? user.username : display;
}

} // namespace

MeetingShareDialog::MeetingShareDialog(
    QWidget* anchor, meetings::SessionsClient sessions, QString meetingId, rights::RightsClient rights)
    : ModalSheet(anchor, 520)
    , m_sessions(std::move(sessions))
    , m_meetingId(std::move(meetingId))
    , m_rights(std::move(rights))
    , m_pickUser([](QWidget* parent, controls::SearchableSelectOptions options) {
        return controls::showSearchableSelect(parent, std::move(options));
    })
    , m_error(new QLabel(card()))
    , m_list(new QWidget(card()))
    , m_listLayout(new QVBoxLayout(m_list))
    , m_share(new controls::AppButton(
          L::pick(u"Freigeben"_s, u"Share"_s), controls::AppButtonVariant::secondary, card()))
    , m_close(new controls::AppButton(
          L::pick(u"Schließen"_s, u"Close"_s), controls::AppButtonVariant::primary, card()))
{
    const QString title = L::pick(u"Freigaben"_s, u"Shares"_s);
    setTitle(title);
    auto* layout = controls::dialog_parts::column(card());
    layout->addWidget(controls::dialog_parts::title(title, card()));
    layout->addWidget(controls::dialog_parts::body(
        L::pick(
            u"Eine Freigabe gibt nur Lesezugriff auf dieses eine Meeting. Wer mitarbeiten soll, gehört ins Projekt."_s,
            u"A share grants read-only access to this one meeting. Anyone who should collaborate belongs in the project."_s),
        card()));
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setFont(MebrixTypography::font(TextStyle::BodySmall));
    m_error->setStyleSheet(u"color: %1;"_s.arg(theme::colors().error.name()));
    m_error->hide();
    layout->addWidget(m_error);
    m_listLayout->setContentsMargins(0, 4, 0, 4);
    m_listLayout->setSpacing(4);
    layout->addWidget(m_list);
    m_share->setLeadingIcon(detailIcon(DetailIcon::personAdd, theme::colors().text));
    auto* buttons = controls::dialog_parts::buttonRow();
    buttons->insertWidget(0, m_share);
    buttons->insertStretch(1, 1);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    m_close->setAction([this] { finish(controls::SheetOutcome::accepted); });
    setInitialFocus(m_close);
    rebuild();
}

// Computed afresh on each call from both lists, so a withdrawn user becomes selectable again
// without reloading the users. With users anna and ben and a share for ben, only anna is returned.
QList<rights::SelectableUser> MeetingShareDialog::selectableNow() const
{
    QList<rights::SelectableUser> result;
    for (const auto& user : m_users) {
        const bool shared = std::any_of(m_shares.cbegin(), m_shares.cend(),
            [&](const meetings::SessionShare& share) { return share.userName == user.username; });
        if (!shared)
            result.append(user);
    }
    return result;
}

// Finds the buttons by the object name that rebuild() gives them. Replaced rows remain children of
// the list until the event loop deletes them, so they can still be found until then.
QList<controls::AppButton*> MeetingShareDialog::withdrawButtons() const
{
    return m_list->findChildren<controls::AppButton*>(u"withdrawShare"_s);
}

void MeetingShareDialog::rebuild()
{
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deletion is deferred because rebuild() can run from the action of a withdraw button
            // in one of these rows; deleting it at once would destroy the button during its own
            // click. Hiding removes the old row from view immediately.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (m_failure) {
        m_error->setText(friendly_errors::friendlyError(L::active(), m_failure, u"meetingdetail"_s).title);
        m_error->show();
    } else {
        m_error->hide();
    }
    // The empty text waits for the first load, since before that an empty list only means that
    // nothing has arrived yet.
    if (m_loaded && m_shares.isEmpty()) {
        auto* empty = controls::dialog_parts::body(
            L::pick(u"Noch nicht freigegeben."_s, u"Not shared yet."_s), m_list);
        empty->setProperty("muted", true);
        m_listLayout->addWidget(empty);
    }
    for (const auto& share : std::as_const(m_shares)) {
        auto* row = new QWidget(m_list);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        rowLayout->addWidget(new widgets::MebrixAvatar(share.userName, std::nullopt, 22, row));
        auto* name = new QLabel(share.userName, row);
        name->setTextFormat(Qt::PlainText);
        name->setFont(MebrixTypography::font(TextStyle::BodyMedium));
        rowLayout->addWidget(name, 1);
        auto* withdraw = new controls::AppButton(
            L::pick(u"Freigabe zurücknehmen"_s, u"Withdraw share"_s), controls::AppButtonVariant::text, row);
        withdraw->setObjectName(u"withdrawShare"_s);
        withdraw->setIconOnly(true);
        withdraw->setLeadingIcon(detailIcon(DetailIcon::close, theme::colors().text));
        withdraw->setAccessibleName(withdraw->label() + u": "_s + share.userName);
        // While a request runs, new rows get no action, so a second withdrawal cannot start from
        // them. The id is copied because the action outlives this loop and m_shares may be
        // replaced.
        if (!m_busy) {
            const QString id = share.userId;
            withdraw->setAction([this, id] { remove(id); });
        }
        rowLayout->addWidget(withdraw);
        m_listLayout->addWidget(row);
    }
    if (!m_busy && !selectableNow().isEmpty())
        m_share->setAction([this] { add(); });
    else
        m_share->setAction({});
}

// Fetches shares, then users, each with its own catch, so a failure of the first does not skip the
// second. A failed user list sets no error; it leaves no one to select, and the share button gets
// no action.
QCoro::Task<> MeetingShareDialog::load()
{
    // Becomes null when the dialog is destroyed during a wait. Each resume, including one through
    // an exception, must test it before using a member.
    QPointer<MeetingShareDialog> self(this);
    m_busy = true;
    rebuild();
    try {
        auto task = m_sessions.shares(m_meetingId);
        auto shares = co_await std::move(task);
        if (!self)
            co_return;
        m_shares = shares;
    } catch (const meetings::MeetingException&) {
        if (!self)
            co_return;
        m_failure = std::current_exception();
        m_shares.clear();
    }
    try {
        auto task = m_rights.selectableUsers();
        auto users = co_await std::move(task);
        if (!self)
            co_return;
        m_users = users;
    } catch (const meetings::MeetingException&) {
        if (!self)
            co_return;
        m_users.clear();
    }
    m_busy = false;
    m_loaded = true;
    rebuild();
}

// Runs one change and reloads the shares even if the change failed. The dialog stays busy across
// both requests.
QCoro::Task<> MeetingShareDialog::step(std::function<QCoro::Task<>()> run)
{
    QPointer<MeetingShareDialog> self(this);
    m_busy = true;
    m_failure = nullptr;
    rebuild();
    std::exception_ptr failure;
    try {
        auto task = run();
        co_await std::move(task);
    } catch (const meetings::MeetingException&) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_failure = failure;
    try {
        auto task = m_sessions.shares(m_meetingId);
        auto shares = co_await std::move(task);
        if (!self)
            co_return;
        m_shares = shares;
    } catch (const meetings::MeetingException&) {
        if (!self)
            co_return;
        // The failure of the change itself takes precedence over one from the reload. If the
        // reload fails, the previous shares stay listed.
        if (!m_failure)
            m_failure = std::current_exception();
    }
    m_busy = false;
    rebuild();
}

QCoro::Task<> MeetingShareDialog::add()
{
    QPointer<MeetingShareDialog> self(this);
    controls::SearchableSelectOptions options;
    options.title = L::pick(u"Freigeben"_s, u"Share"_s);
    options.searchHint = L::pick(u"Nutzer wählen"_s, u"Choose user"_s);
    for (const auto& user : selectableNow())
        options.items.append({ user.username, shownName(user), avatarIcon(shownName(user), user.avatar) });
    auto pick = m_pickUser(this, options);
    const std::optional<QString> chosen = co_await std::move(pick);
    if (!self || !chosen || chosen->isEmpty())
        co_return;
    // Copies let the request lambda work without the dialog, which may close while the request is
    // under way.
    const meetings::SessionsClient sessions = m_sessions;
    const QString meetingId = m_meetingId;
    const QString userName = *chosen;
    // The step is made in its own statement (a capturing temporary inside co_await breaks on GCC 12).
    auto task = step([sessions, meetingId, userName]() { return sessions.addShare(meetingId, userName); });
    co_await std::move(task);
}

// Withdrawing goes by user id, while adding goes by user name. The id is taken by value so the
// coroutine owns it after rebuild() discards the button that supplied it.
QCoro::Task<> MeetingShareDialog::remove(QString userId)
{
    const meetings::SessionsClient sessions = m_sessions;
    const QString meetingId = m_meetingId;
    auto task = step([sessions, meetingId, userId]() { return sessions.removeShare(meetingId, userId); });
    co_await std::move(task);
}

QCoro::Task<> showMeetingShareDialog(
    QWidget* parent, meetings::SessionsClient sessions, QString meetingId, rights::RightsClient rights)
{
    auto* dialog
        = new MeetingShareDialog(parent, std::move(sessions), std::move(meetingId), std::move(rights));
    // A QCoro task starts at once and keeps running when its handle is dropped, so loading
    // proceeds while the sheet is open.
    dialog->load();
    co_await controls::runSheet(dialog);
}

} // namespace mebrix::screens
