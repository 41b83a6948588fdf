/*
 * Drives onboarding as a small state machine: the current step, the selected device, the busy flag
 * and the last error live in members, and render() derives the whole display from them. Button
 * signals lead to the action methods, which return early in the wrong state or start a coroutine.
 * The coroutines search, pin a certificate or sign in, then write the members and call setStep()
 * or render(). A generation counter ties discovery events to the search that started them. After
 * an await that needs the screen again, a QPointer check comes before members are touched.
 */
#include "screens/onboarding/onboarding_screen.h"

#include "friendly_errors/friendly_error.h"
#include "friendly_errors/manual_input_message.h"
#include "friendly_errors/onboarding_signals.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "pairing/manual_pairing.h"
#include "pairing/peer_identity.h"
#include "screens/onboarding/choose_body.h"
#include "screens/common/error_card.h"
#include "screens/onboarding/login_body.h"
#include "screens/onboarding/manual_body.h"
#include "screens/onboarding/no_device_body.h"
#include "screens/onboarding/onboarding_style.h"
#include "screens/onboarding/peer_card.h"
#include "screens/onboarding/searching_body.h"
#include "screens/onboarding/step_switcher.h"
#include "screens/onboarding/verifying_body.h"
#include "widgets/mebrix_logo.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace mebrix::screens {

using namespace Qt::StringLiterals;
using discovery::AppliancePeer;
using l10n::L;
using pairing::FingerprintCheckStatus;
using pairing::ManualPairingOutcome;

// Builds all widgets before any state is shown, because addFound() and retranslate() both end in
// render(), which uses every body, the back link and the error card. The provided list is fixed
// here: it comes from the `provided` callback if one is passed, otherwise from
// ProvidedAppliances::load().
OnboardingScreen::OnboardingScreen(pairing::PairingService pairing, QList<AppliancePeer> found,
    std::optional<AppliancePeer> resumePeer, DiscoveryFactory discovery, QWidget* parent,
    ProvidedSource provided)
    : QWidget(parent)
    , m_pairing(std::move(pairing))
    , m_discovery(std::move(discovery))
    , m_provided(provided ? provided() : pairing::ProvidedAppliances::load().appliances)
{
    setObjectName(u"onboarding"_s);

    auto* scroll = m_scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The steps' controls take the focus, never the scrolling frame around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    // The 1:100:1 stretches give the column nearly the full width until it reaches its maximum,
    // then split the rest evenly. On a page 1000 wide the margins leave 952, the column stops at
    // 520 and about 216 remain on each side.
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(24, 48, 24, 32);
    auto* column = new QWidget(page);
    column->setMaximumWidth(maxContentWidth);
    column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    centring->addStretch(1);
    centring->addWidget(column, 100);
    centring->addStretch(1);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_logo = new widgets::MebrixLogo(16, column);
    layout->addWidget(m_logo, 0, Qt::AlignLeft);
    layout->addSpacing(22);
    m_title = styledLabel(theme::TextStyle::DisplaySmall, column);
    m_title->setAccessibleName(QString());
    layout->addWidget(m_title);
    layout->addSpacing(8);
    m_lead = styledLabel(theme::TextStyle::BodyMedium, column, true);
    layout->addWidget(m_lead);
    layout->addSpacing(12);

    m_backLink = styledButton(controls::AppButtonVariant::text, column, OnboardingIcon::back);
    m_backLink->setObjectName(u"backLink"_s);
    layout->addWidget(m_backLink, 0, Qt::AlignLeft);
    layout->addSpacing(4);

    m_switcher = new StepSwitcher(column);
    m_searchingBody = new SearchingBody;
    m_chooseBody = new ChooseBody;
    m_noDeviceBody = new NoDeviceBody;
    m_manualBody = new ManualBody;
    m_verifyingBody = new VerifyingBody;
    m_loginBody = new LoginBody;
    // The list type is spelled out because the bodies are pointers to different classes and would
    // not deduce to one common type.
    for (QWidget* body : std::initializer_list<QWidget*> {
             m_searchingBody, m_chooseBody, m_noDeviceBody, m_manualBody, m_verifyingBody, m_loginBody })
        m_switcher->addPage(body);
    layout->addWidget(m_switcher);

    layout->addSpacing(16);
    m_errorCard = new ErrorCard(column);
    m_errorCard->setVisible(false);
    layout->addWidget(m_errorCard);
    layout->addStretch(1);

    connect(m_backLink, &controls::AppButton::clicked, this, &OnboardingScreen::backToSearch);
    connect(m_searchingBody, &SearchingBody::manualRequested, this, &OnboardingScreen::openManualEntry);
    connect(m_chooseBody, &ChooseBody::connectRequested, this, &OnboardingScreen::connectTo);
    connect(m_chooseBody, &ChooseBody::searchAgainRequested, this, &OnboardingScreen::searchAgain);
    connect(m_chooseBody, &ChooseBody::manualRequested, this, &OnboardingScreen::openManualEntry);
    connect(m_noDeviceBody, &NoDeviceBody::searchAgainRequested, this, &OnboardingScreen::searchAgain);
    connect(m_noDeviceBody, &NoDeviceBody::manualRequested, this, &OnboardingScreen::openManualEntry);
    connect(m_manualBody, &ManualBody::submitRequested, this, &OnboardingScreen::submitManual);
    connect(m_manualBody, &ManualBody::backRequested, this, &OnboardingScreen::leaveManualEntry);
    connect(m_loginBody, &LoginBody::signInRequested, this, &OnboardingScreen::signIn);
    // Focus moves when the switcher reports a page as shown, not when the step changes, so
    // focusStep() works on the page that is really in front.
    connect(m_switcher, &StepSwitcher::pageShown, this, &OnboardingScreen::focusStep);
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &OnboardingScreen::retranslate);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // With this context Escape acts while the focus is in the screen or one of its children, and
    // not for the rest of the window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &OnboardingScreen::escape);

    setTabOrder(m_backLink, m_switcher);

    // Opening: the found devices, then either the remembered device or a search that keeps them.
    for (const AppliancePeer& peer : std::as_const(found))
        addFound(peer);
    if (resumePeer) {
        // The step is set directly, so no stepChanged is emitted from the constructor. The
        // setStep(verifying) that follows in connectTo() then sees no change either.
        m_step = OnboardingStep::verifying;
        retranslate();
        // Waits for the event loop, so the connection begins after the constructor has returned.
        // The peer is captured by value because the parameter is gone by then, and the timer is
        // dropped if the screen is destroyed first.
        QTimer::singleShot(0, this, [this, peer = *resumePeer] { connectTo(peer); });
    } else {
        if (!offeredPeers().isEmpty())
            m_step = OnboardingStep::choose;
        retranslate();
        // The task runs synchronously up to its first suspension, so the step and the display are
        // already settled when this call returns.
        search(true);
    }
}

OnboardingScreen::~OnboardingScreen() = default;

// Builds the list anew on each call, provided appliances first. A found device that matches a
// provided one is left out: with one provided appliance and two found devices, one of them the
// same, the result has two entries.
QList<AppliancePeer> OnboardingScreen::offeredPeers() const
{
    QList<AppliancePeer> offered;
    for (const pairing::ManualPairingTarget& target : m_provided)
        offered.append(target.toPeer());
    for (const AppliancePeer& peer : m_found)
        if (!pairing::isProvidedDevice(m_provided, peer))
            offered.append(peer);
    return offered;
}

void OnboardingScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Deferred until the show has been processed. Focus that already sits on a focusable child is
    // left alone; otherwise the current page picks its control, which focusStep() refused to do
    // while the screen was hidden.
    QTimer::singleShot(0, this, [this] {
        QWidget* focused = QApplication::focusWidget();
        if (!focused || !isAncestorOf(focused) || focused->focusPolicy() == Qt::NoFocus)
            focusStep(m_switcher->currentPage());
    });
}

// ---- actions

void OnboardingScreen::searchAgain()
{
    search(false);
}

void OnboardingScreen::openManualEntry()
{
    // Raising the generation makes a search that is still waiting for the previous run to stop
    // give up when it resumes, and makes late events of a running search count for nothing.
    ++m_searchGeneration;
    m_discovery.cancel();
    m_discovery.stopSoon();
    m_error = nullptr;
    m_manualInputError.reset();
    setStep(OnboardingStep::manual);
}

// Also the way back from the login step, through backToSearch(). It starts a fresh search that
// drops the earlier finds, while provided appliances stay on offer.
void OnboardingScreen::leaveManualEntry()
{
    if (m_busy)
        return;
    m_error = nullptr;
    m_manualInputError.reset();
    search(false);
}

void OnboardingScreen::backToSearch()
{
    if (m_busy)
        return;
    m_discovery.cancel();
    leaveManualEntry();
}

void OnboardingScreen::connectTo(const AppliancePeer& peer)
{
    if (m_busy)
        return;
    // A provided appliance is checked against the fingerprint the IT team listed, like typed details.
    if (const std::optional<pairing::ManualPairingTarget> target
        = pairing::providedTargetFor(m_provided, peer)) {
        // runManual() does not end a search itself, so it is ended here. For typed details
        // openManualEntry() has already done so.
        ++m_searchGeneration;
        m_discovery.cancel();
        m_discovery.stopSoon();
        m_selected = peer;
        runManual(*target, true);
        return;
    }
    runConnect(peer);
}

// Renders before going on, so that an input error appears, or an old one disappears, even when no
// connection attempt follows. Without a target the focus returns to the form.
void OnboardingScreen::submitManual()
{
    if (m_busy)
        return;
    const pairing::ManualPairingInput input = pairing::parseManualFields(
        m_manualBody->address(), m_manualBody->fingerprint(), m_manualBody->certificateName());
    m_manualInputError = input.error;
    m_error = nullptr;
    render();
    if (input.target)
        runManual(*input.target, false);
    else
        m_manualBody->focusFirstField();
}

void OnboardingScreen::signIn()
{
    // The user name is trimmed, the password is used exactly as typed, since spaces may belong to
    // it. Sign-in also needs a selected device, which runConnect() or runManual() sets on the way
    // to this step.
    const QString username = m_loginBody->username().trimmed();
    const QString password = m_loginBody->password();
    if (m_busy || !m_selected || username.isEmpty() || password.isEmpty())
        return;
    runSignIn(*m_selected, username, password);
}

// Has an effect on the manual and login steps only, and none while a check or sign-in is running.
void OnboardingScreen::escape()
{
    if (m_busy)
        return;
    if (m_step == OnboardingStep::manual)
        leaveManualEntry();
    else if (m_step == OnboardingStep::login)
        backToSearch();
}

// ---- routines

QCoro::Task<> OnboardingScreen::search(bool keepKnown)
{
    // Each search owns one generation number. If search 1 is still waiting in stop() when search 2
    // starts, the counter is 2, so search 1 resumes, finds 1 != 2 and returns without subscribing.
    const int generation = ++m_searchGeneration;
    m_error = nullptr;
    if (!keepKnown) {
        m_found.clear();
        // The provided appliances stay offered while the search runs.
        setStep(m_provided.isEmpty() ? OnboardingStep::searching : OnboardingStep::choose);
    } else if (offeredPeers().isEmpty()) {
        setStep(OnboardingStep::searching);
    } else {
        render();
    }

    const QPointer<OnboardingScreen> self(this);
    m_discovery.cancel();
    try {
        // A failure to stop the previous run is ignored on purpose: it must not keep the new
        // search from starting.
        co_await m_discovery.stop();
    } catch (...) {
    }
    // The pointer is tested first, since reading the counter of a destroyed screen would be
    // invalid.
    if (!self || generation != m_searchGeneration)
        co_return;

    m_discovery.subscribe(
        this,
        [this, generation](const AppliancePeer& peer) {
            if (generation == m_searchGeneration)
                addFound(peer);
        },
        [this, generation] { endSearchFor(generation); },
        [this, generation](const discovery::DiscoveryFailure& failure) {
            if (generation != m_searchGeneration)
                return;
            // The error is stored before endSearchFor(), because that call renders it together
            // with the choose step.
            m_error = failure.error;
            endSearchFor(generation);
        });
    try {
        m_discovery.start(searchTime);
    } catch (...) {
        m_discovery.cancel();
        m_error = std::current_exception();
        endSearchFor(generation);
    }
}

// Ends a search at most once, whether it finished, failed or could not start. With generation 3
// running, the first call raises the counter to 4 and a second call for 3 returns at once. The
// choose step then shows the list, or the no-device page if nothing is offered.
void OnboardingScreen::endSearchFor(int generation)
{
    if (generation != m_searchGeneration)
        return;
    ++m_searchGeneration; // later events of this search change nothing
    m_discovery.cancel();
    setStep(OnboardingStep::choose);
}

// The first entry with a given key wins; a later report of the same device neither replaces it nor
// triggers a render.
void OnboardingScreen::addFound(const AppliancePeer& peer)
{
    for (const AppliancePeer& known : std::as_const(m_found))
        if (known.key() == peer.key())
            return;
    m_found.append(peer);
    render();
}

// Connects to a device that is not on the provided list. The peer is taken by value because the
// caller's reference may point into a list that changes while the coroutine is suspended.
QCoro::Task<> OnboardingScreen::runConnect(AppliancePeer peer)
{
    ++m_searchGeneration;
    m_discovery.cancel();
    m_discovery.stopSoon();
    m_selected = peer;
    m_busy = true;
    m_justPinned = false;
    m_error = nullptr;
    setStep(OnboardingStep::verifying);

    const QPointer<OnboardingScreen> self(this);
    // A local copy, so the awaited calls do not depend on a member that disappears with the
    // screen.
    const pairing::PairingService pairing = m_pairing;
    try {
        const std::optional<trust::PinnedAppliance> pin = co_await pairing.pinnedFor(peer);
        const pairing::FingerprintCheck check = co_await pairing.checkFingerprint(peer, pin);
        if (!self)
            co_return;
        // Both refusals return before the pinning below, so an existing pin is not replaced and a
        // mismatching device gets none. The busy flag is cleared before setStep(), which passes it
        // on to the bodies.
        if (check.status == FingerprintCheckStatus::changed
            || check.status == FingerprintCheckStatus::mismatch) {
            m_busy = false;
            m_error = std::make_exception_ptr(friendly_errors::CertificateChangedSignal());
            setStep(OnboardingStep::choose);
            co_return;
        }
        // First contact: the fingerprint just presented is pinned, and sign-in continues with a
        // peer built from that new pin. A device that already has a pin goes straight to login
        // with justPinned still false.
        if (!pin) {
            const trust::PinnedAppliance newPin
                = co_await pairing.pinFingerprint(peer, check.presented, std::chrono::milliseconds(5000));
            if (!self)
                co_return;
            m_selected = pairing::peerFor(peer, newPin);
            m_justPinned = true;
        }
        m_busy = false;
        setStep(OnboardingStep::login);
    } catch (...) {
        if (!self)
            co_return;
        m_busy = false;
        m_error = std::current_exception();
        setStep(OnboardingStep::choose);
    }
}

// Pairs against a fingerprint known beforehand. On a refusal or an exception the user returns to
// where the details came from: the list for a provided appliance, the form for typed ones.
QCoro::Task<> OnboardingScreen::runManual(pairing::ManualPairingTarget target, bool provided)
{
    const OnboardingStep refusedStep = provided ? OnboardingStep::choose : OnboardingStep::manual;
    m_busy = true;
    m_justPinned = false;
    m_error = nullptr;
    setStep(OnboardingStep::verifying);

    const QPointer<OnboardingScreen> self(this);
    const pairing::ManualPairing manual(m_pairing);
    try {
        const pairing::ManualPairingResult result = co_await manual.pairManually(target);
        if (!self)
            co_return;
        m_busy = false;
        switch (result.outcome) {
        case ManualPairingOutcome::pinned:
        // Both outcomes lead to login; only a fresh pin sets the flag that the login body
        // receives.
        case ManualPairingOutcome::alreadyTrusted:
            m_selected = result.peer;
            m_justPinned = result.outcome == ManualPairingOutcome::pinned;
            setStep(OnboardingStep::login);
            break;
        case ManualPairingOutcome::fingerprintMismatch:
            m_error = provided ? std::make_exception_ptr(friendly_errors::ProvidedFingerprintMismatchSignal())
                               : std::make_exception_ptr(friendly_errors::ManualFingerprintMismatchSignal());
            setStep(refusedStep);
            break;
        case ManualPairingOutcome::certificateChanged:
            m_error = std::make_exception_ptr(friendly_errors::CertificateChangedSignal());
            setStep(refusedStep);
            break;
        }
    } catch (...) {
        if (!self)
            co_return;
        m_busy = false;
        m_error = std::current_exception();
        setStep(refusedStep);
    }
}

QCoro::Task<> OnboardingScreen::runSignIn(AppliancePeer peer, QString username, QString password)
{
    m_busy = true;
    m_error = nullptr;
    render();

    const QPointer<OnboardingScreen> self(this);
    const pairing::PairingService pairing = m_pairing;
    try {
        const trust::DeviceSession session
            = co_await pairing.login(peer, username, std::exchange(password, QString()));
        const transport::PinnedConnection connection = co_await pairing.connectionFor(peer);
        if (!self)
            co_return;
        // The busy flag stays set after success, so signIn() refuses a second attempt and signedIn
        // is emitted once.
        m_loginBody->clearPassword();
        Q_EMIT signedIn(ConnectedAppliance { peer, connection, session.username });
    } catch (...) {
        if (!self)
            co_return;
        m_busy = false;
        m_error = std::current_exception();
        render();
        m_loginBody->focusFirstField();
    }
}

// ---- presentation

void OnboardingScreen::setStep(OnboardingStep step)
{
    const bool changed = step != m_step;
    m_step = step;
    render();
    if (changed)
        Q_EMIT stepChanged(step);
}

// The choose step has two pages, depending on whether anything is offered. The final return covers
// a value outside the enumerators.
QWidget* OnboardingScreen::pageFor(OnboardingStep step) const
{
    switch (step) {
    case OnboardingStep::searching:
        return m_searchingBody;
    case OnboardingStep::choose:
        return offeredPeers().isEmpty() ? static_cast<QWidget*>(m_noDeviceBody) : m_chooseBody;
    case OnboardingStep::manual:
        return m_manualBody;
    case OnboardingStep::verifying:
        return m_verifyingBody;
    case OnboardingStep::login:
        return m_loginBody;
    }
    return m_searchingBody;
}

// Can be called at any time after construction, and as often as needed: it sets everything from
// the members and does not change the step.
void OnboardingScreen::render()
{
    const L& texts = L::active();
    m_title->setText(texts.text(u"Willkommen"_s, u"Welcome"_s));
    const QList<AppliancePeer> offered = offeredPeers();
    m_lead->setText(leadText(texts, m_step, !offered.isEmpty()));
    m_backLink->setLabel(texts.text(u"Zurück zur Gerätesuche"_s, u"Back to device search"_s));
    m_backLink->setVisible(m_step == OnboardingStep::manual || m_step == OnboardingStep::login);
    setButtonEnabled(m_backLink, !m_busy);

    QSet<QString> providedKeys;
    for (const pairing::ManualPairingTarget& target : std::as_const(m_provided))
        providedKeys.insert(target.toPeer().key());
    m_chooseBody->setPeers(offered, providedKeys);
    m_chooseBody->setBusy(m_busy);
    m_manualBody->setBusy(m_busy);
    m_loginBody->setBusy(m_busy);
    m_loginBody->setJustPinned(m_justPinned);
    m_manualBody->setInputError(m_manualInputError
            ? std::optional<QString>(friendly_errors::manualInputMessage(texts, *m_manualInputError))
            : std::nullopt);

    if (m_error) {
        // Worded once per failure and language: a general text also notes the failure in the log.
        if (m_error != m_wordedError || texts.language() != m_wordingLanguage) {
            m_wordedError = m_error;
            m_wordingLanguage = texts.language();
            m_errorCard->setError(friendly_errors::friendlyError(texts, m_error, u"assistent"_s));
            m_errorCard->setVisible(true);
            // A long step (manual entry) may push the card below the fold: bring it into view.
            QTimer::singleShot(0, m_errorCard, [this] { m_scroll->ensureWidgetVisible(m_errorCard, 0, 24); });
        }
        m_errorCard->setVisible(true);
    } else {
        // Forgetting the worded error lets the same exception object be worded anew if it is set
        // again later.
        m_wordedError = nullptr;
        m_errorCard->setVisible(false);
    }
    // Comes last, so the page already has its content when it is shown and focusStep() can find
    // the device cards.
    m_switcher->showPage(pageFor(m_step));
}

// The bodies go first; render() then sets the texts that depend on state, such as the input error,
// in the new language.
void OnboardingScreen::retranslate()
{
    m_searchingBody->retranslate();
    m_chooseBody->retranslate();
    m_noDeviceBody->retranslate();
    m_manualBody->retranslate();
    m_verifyingBody->retranslate();
    m_loginBody->retranslate();
    render();
}

// The verifying page matches no branch and leaves the focus alone, as does a choose page without
// cards.
void OnboardingScreen::focusStep(QWidget* page)
{
    if (!isVisible())
        return;
    if (page == m_manualBody) {
        m_manualBody->focusFirstField();
    } else if (page == m_loginBody) {
        m_loginBody->focusFirstField();
    } else if (page == m_chooseBody && !m_chooseBody->cards().isEmpty()) {
        m_chooseBody->cards().first()->connectButton()->setFocus(Qt::OtherFocusReason);
    } else if (page == m_noDeviceBody) {
        m_noDeviceBody->searchAgainButton()->setFocus(Qt::OtherFocusReason);
    } else if (page == m_searchingBody) {
        m_searchingBody->manualButton()->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace mebrix::screens
