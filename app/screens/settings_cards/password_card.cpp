/*
 * Shows three password fields and sends the change to the device. Typing in a field runs
 * refresh(), which sets the inline errors and arms or disarms the button according to canChange().
 * The button and Enter in the repetition both lead to submit(), which checks canChange() once more
 * and then starts the coroutine change(). That coroutine leaves its outcome in m_busy,
 * m_otherSessionsEnded and m_error; retranslate(), refresh() and showFailure() turn this state
 * into text, so a language switch can word it anew.
 */
#include "screens/settings_cards/password_card.h"

#include "controls/app_button.h"
#include "controls/app_text_field.h"
#include "friendly_errors/friendly_error.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "pairing/password_change.h"
#include "screens/settings_cards/card_icons.h"
#include "theme/current_theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace mebrix::screens {

using l10n::L;
using namespace Qt::StringLiterals;

namespace {

// The device counts characters, not UTF-16 units.
qsizetype passwordLength(const QString& text)
{
    // Characters outside the basic plane take two UTF-16 units but count once here: "abc😀" has
    // size() 5 and a length of 4, so it fails a minimum of 5.
    return text.toUcs4().size();
}

} // namespace

// A minimum of 0 or below is stored as none, which hides the hint and keeps isTooShort() false.
PasswordCard::PasswordCard(
    transport::PinnedConnection connection, std::optional<int> minimumLength, QWidget* parent)
    : SettingsCardFrame(true, parent)
    , m_connection(std::move(connection))
    , m_minimumLength(minimumLength && *minimumLength > 0 ? minimumLength : std::nullopt)
    , m_current(new controls::AppTextField(this))
    , m_new(new controls::AppTextField(this))
    , m_repeat(new controls::AppTextField(this))
    , m_minimum(settingsCardText(theme::TextStyle::BodySmall, this, true))
    , m_note(settingsCardText(theme::TextStyle::BodySmall, this, true))
    , m_change(new controls::AppButton(QString(), controls::AppButtonVariant::primary, this))
    , m_result(settingsCardText(theme::TextStyle::BodyMedium, this))
    , m_failure(settingsCardError(this))
{
    setObjectName(u"passwordCard"_s);
    // The position in this list is the field's index everywhere: in names, m_toggles and
    // m_revealed, and in the list retranslate() builds. A new order has to be made in both
    // functions.
    const QList<controls::AppTextField*> fields { m_current, m_new, m_repeat };
    const QStringList names { u"currentPassword"_s, u"newPassword"_s, u"repeatPassword"_s };
    // Built field by field, so that Tab goes field, its show/hide button, next field.
    for (int i = 0; i < fields.size(); ++i) {
        controls::AppTextField* field = fields[i];
        field->setObjectName(names[i]);
        field->setObscured(true);
        auto* visibility = new controls::AppButton(QString(), controls::AppButtonVariant::text, field);
        visibility->setObjectName(names[i] + u"Visibility"_s);
        visibility->setIconOnly(true);
        // The index is captured by value, because i changes and ends with the loop.
        visibility->setAction([this, i] { toggle(i); });
        field->setTrailing({ visibility }, 4);
        m_toggles.append(visibility);
        body()->addWidget(field);
        connect(field->lineEdit(), &QLineEdit::textChanged, this, &PasswordCard::refresh);
        if (field == m_new)
            body()->addWidget(m_minimum);
    }
    connect(m_repeat, &controls::AppTextField::submitted, this, &PasswordCard::submit);
    body()->addWidget(m_note);
    m_change->setObjectName(u"changePassword"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_change);
    buttons->addStretch(1);
    body()->addLayout(buttons);
    m_result->setObjectName(u"passwordResult"_s);
    m_result->hide();
    body()->addWidget(m_result);
    m_failure->setObjectName(u"passwordFailure"_s);
    body()->addWidget(m_failure);
    // Top to bottom: each field, then its show/hide button.
    QWidget* previous = nullptr;
    // The chain runs current, its button, new, its button, repetition, its button. On the first
    // step previous is still null, so there is nothing to link yet.
    for (int i = 0; i < fields.size(); ++i) {
        for (QWidget* next :
            { static_cast<QWidget*>(fields[i]->lineEdit()), static_cast<QWidget*>(m_toggles[i]) }) {
            if (previous)
                setTabOrder(previous, next);
            previous = next;
        }
    }
    setTabOrder(previous, m_change);
    // retranslate() leaves the failure label alone, so its text has to be made again separately. A
    // theme change needs only the new icon colour and does without that.
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this, [this] {
        retranslate();
        showFailure();
    });
    connect(
        &theme::CurrentTheme::instance(), &theme::CurrentTheme::changed, this, &PasswordCard::retranslate);
    // Has to come after the loop above, because it indexes m_toggles for each field. It also gives
    // the buttons, created with empty labels, their first text.
    retranslate();
}

// An empty field does not count as too short, so no error appears before typing; canChange()
// rejects the empty case itself. With a minimum of 8, seven characters give true and eight give
// false.
bool PasswordCard::isTooShort() const
{
    const QString next = m_new->text();
    return m_minimumLength && !next.isEmpty() && passwordLength(next) < *m_minimumLength;
}

// Stays false while either field is empty, so an untouched repetition shows no error. canChange()
// is stricter: it wants the two equal, and an empty repetition already blocks the button.
bool PasswordCard::repetitionDiffers() const
{
    return !m_new->text().isEmpty() && !m_repeat->text().isEmpty() && m_new->text() != m_repeat->text();
}

bool PasswordCard::canChange() const
{
    return !m_busy && !m_current->text().isEmpty() && !m_new->text().isEmpty() && !isTooShort()
        && m_repeat->text() == m_new->text();
}

void PasswordCard::submit()
{
    // Enter in the repetition arrives here whatever state the button is in, so the rule is checked
    // again. This also stops a second request while m_busy is set.
    if (!canChange())
        return;
    change(m_current->text(), m_new->text());
}

// The passwords are taken by value because the coroutine outlives the call in submit(), which does
// not wait for it.
QCoro::Task<> PasswordCard::change(QString current, QString next)
{
    // The card can be destroyed while the request is under way; after the await no member may be
    // touched before this pointer is checked.
    const QPointer<PasswordCard> self(this);
    m_busy = true;
    // The previous outcome is dropped first, so an old success never stands beside a new failure.
    m_otherSessionsEnded.reset();
    m_error = nullptr;
    showFailure();
    retranslate();
    refresh();
    try {
        auto task = pairing::changePassword(m_connection, std::move(current), std::move(next));
        const pairing::PasswordChangeResult result = co_await std::move(task);
        if (!self)
            co_return;
        // Kept as a number and not as finished text, so retranslate() can word it in whichever
        // language is active.
        m_otherSessionsEnded = result.otherSessionsEnded;
        // Nothing of the old or new password stays on screen.
        for (controls::AppTextField* field : { m_current, m_new, m_repeat })
            field->lineEdit()->clear();
        // Clearing the fields has already run refresh() with m_busy still true. The flag falls
        // before retranslate(), whose closing refresh() then takes the busy state off the button.
        m_busy = false;
        retranslate();
        Q_EMIT passwordChanged(result.otherSessionsEnded);
        co_return;
    } catch (...) {
        if (!self)
            co_return;
        // The fields are left filled after a failure, so the user can correct the input and try
        // again.
        m_error = std::current_exception();
    }
    m_busy = false;
    showFailure();
    refresh();
}

void PasswordCard::showFailure()
{
    // Title and hint on two lines; the wording follows the language, so it is made when shown.
    if (m_error)
        m_failure->setText(
            friendly_errors::friendlyError(L::active(), m_error, u"einstellungen"_s).combined());
    m_failure->setVisible(bool(m_error));
}

void PasswordCard::toggle(int field)
{
    // Flips only the stored state; retranslate() then applies it to the field, the button's label
    // and its icon together.
    m_revealed[field] = !m_revealed[field];
    retranslate();
}

void PasswordCard::refresh()
{
    m_new->setErrorText(isTooShort() ? std::optional<QString>(
                            L::pick(u"Das neue Passwort ist zu kurz."_s, u"The new password is too short."_s))
                                     : std::nullopt);
    m_repeat->setErrorText(repetitionDiffers()
            ? std::optional<QString>(L::pick(u"Die beiden neuen Passwörter stimmen nicht überein."_s,
                u"The two new passwords do not match."_s))
            : std::nullopt);
    m_change->setBusy(m_busy);
    // An empty action disables the button, so the enable rule is applied by setting or removing
    // the action.
    m_change->setAction(
        canChange() ? controls::AppButton::Action([this] { submit(); }) : controls::AppButton::Action());
}

void PasswordCard::retranslate()
{
    setHeading(L::pick(u"Passwort"_s, u"Password"_s));
    m_current->setLabel(L::pick(u"Aktuelles Passwort"_s, u"Current password"_s));
    m_new->setLabel(L::pick(u"Neues Passwort"_s, u"New password"_s));
    m_repeat->setLabel(L::pick(u"Neues Passwort wiederholen"_s, u"Repeat new password"_s));
    const QColor iconColor = theme::colors().textMuted;
    const QList<controls::AppTextField*> fields { m_current, m_new, m_repeat };
    for (int i = 0; i < fields.size(); ++i) {
        fields[i]->setObscured(!m_revealed[i]);
        m_toggles[i]->setLabel(m_revealed[i] ? L::pick(u"Passwort verbergen"_s, u"Hide password"_s)
                                             : L::pick(u"Passwort anzeigen"_s, u"Show password"_s));
        m_toggles[i]->setLeadingIcon(cardIcon(m_revealed[i] ? CardIcon::eyeOff : CardIcon::eye, iconColor));
    }
    m_minimum->setVisible(m_minimumLength.has_value());
    if (m_minimumLength)
        m_minimum->setText(L::pick(u"Mindestens "_s, u"At least "_s) + QString::number(*m_minimumLength)
            + L::pick(u" Zeichen."_s, u" characters."_s));
    m_note->setText(L::pick(u"Andere Geräte werden dabei abgemeldet. Dieses Gerät bleibt angemeldet."_s,
        u"Other devices will be signed out. This device stays signed in."_s));
    m_change->setLabel(L::pick(u"Passwort ändern"_s, u"Change password"_s));
    if (m_otherSessionsEnded) {
        const int n = *m_otherSessionsEnded;
        // Zero or less reads as no other devices, 1 has its own singular sentence, and 3 gives
        // "Password changed. 3 other devices were signed out."
        m_result->setText(n <= 0 ? L::pick(u"Passwort geändert. Es waren keine anderen Geräte angemeldet."_s,
                              u"Password changed. No other devices were signed in."_s)
                : n == 1         ? L::pick(u"Passwort geändert. Ein anderes Gerät wurde abgemeldet."_s,
                              u"Password changed. One other device was signed out."_s)
                         : L::pick(u"Passwort geändert. "_s, u"Password changed. "_s) + QString::number(n)
                    + L::pick(u" andere Geräte wurden abgemeldet."_s, u" other devices were signed out."_s));
    }
    m_result->setVisible(m_otherSessionsEnded.has_value());
    // The inline errors are worded in refresh(), so they follow a language change only through
    // this call.
    refresh();
}

} // namespace mebrix::screens
