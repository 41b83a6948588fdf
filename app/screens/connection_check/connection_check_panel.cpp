/*
 * Runs one connection check at a time and feeds its stages to the report below the button. start()
 * holds the guards; run() is a coroutine that shows a first running stage, passes interim reports
 * on through a callback and ends with the final one. The running and allowed flags together decide
 * whether the button has an action, so refreshButton() must follow a change of either.
 */
#include "screens/connection_check/connection_check_panel.h"

#include "controls/app_button.h"
#include "l10n/active_language.h"
#include "l10n/l.h"
#include "screens/connection_check/connection_check_report.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using mebrix::connection_check::ConnectionReport;

namespace mebrix::screens {

ConnectionCheckPanel::ConnectionCheckPanel(
    pairing::PairingService service, discovery::AppliancePeer peer, QWidget* parent)
    : QWidget(parent)
    , m_service(std::move(service))
    , m_peer(std::move(peer))
    , m_button(new controls::AppButton(QString(), controls::AppButtonVariant::secondary, this))
    , m_report(new ConnectionCheckReport(this))
{
    setObjectName(u"connectionCheckPanel"_s);
    m_button->setObjectName(u"connectionCheckButton"_s);
    m_report->setVisible(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(m_button, 0, Qt::AlignLeft);
    column->addWidget(m_report);
    column->addStretch(1);
    connect(&l10n::ActiveLanguage::instance(), &l10n::ActiveLanguage::changed, this,
        &ConnectionCheckPanel::retranslate);
    retranslate();
    refreshButton();
}

void ConnectionCheckPanel::start()
{
    if (m_running || !m_allowed)
        return;
    run();
}

// A check already under way goes on; only the next start is blocked.
void ConnectionCheckPanel::setCheckAllowed(bool allowed)
{
    m_allowed = allowed;
    refreshButton();
}

void ConnectionCheckPanel::refreshButton()
{
    m_button->setBusy(m_running);
    if (m_allowed && !m_running)
        m_button->setAction([this] { start(); });
    else
        m_button->setAction({});
}

void ConnectionCheckPanel::retranslate()
{
    m_button->setLabel(l10n::L::pick(u"Verbindung prüfen"_s, u"Check connection"_s));
    m_button->setAccessibleName(m_button->label());
}

QCoro::Task<> ConnectionCheckPanel::run()
{
    m_running = true;
    refreshButton();
    // Built from an empty report, so that rows are on screen before the check has reported
    // anything.
    const ConnectionReport first = connection_check::withRunningStage({});
    m_report->setOutcomes(first);
    m_report->setVisible(true);
    Q_EMIT started();
    Q_EMIT progressed(first);

    // The panel can be destroyed while the check is suspended, so the callback and the code after
    // co_await test this pointer before they touch a member.
    const QPointer<ConnectionCheckPanel> self(this);
    auto progress = [self](const ConnectionReport& reported) {
        if (!self)
            return;
        const ConnectionReport shown = connection_check::withRunningStage(reported);
        self->m_report->setOutcomes(shown);
        Q_EMIT self->progressed(shown);
    };
    auto check = connection_check::runConnectionCheck(progress, m_service, m_peer);
    const ConnectionReport report = co_await std::move(check);
    if (!self)
        co_return;
    // The state is settled before finished() goes out, so a slot can read lastReport() or call
    // start() again at once.
    m_running = false;
    m_lastReport = report;
    m_report->setOutcomes(report);
    refreshButton();
    Q_EMIT finished(report);
}

} // namespace mebrix::screens
