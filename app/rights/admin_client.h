#pragma once

#include "rights/admin_groups.h"
#include "rights/admin_project.h"
#include "rights/admin_user.h"
#include "rights/audit_page.h"
#include "rights/factory_reset.h"
#include "rights/oversight_holder.h"
#include "rights/start_password.h"
#include "transport/pinned_connection.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <chrono>

namespace mebrix::rights {

// The administration's calls under "/api/v1/admin": accounts, roles and rights, projects' leads,
// oversight holders, the audit log and the factory reset. Every failure goes through the
// administration guard (meeting family). Ids, group names and rights travel as one encoded path
// segment each. Stateless: every operation copies what it needs.
class AdminClient {
public:
    static constexpr std::chrono::milliseconds kTimeout { 15000 };
    static constexpr std::chrono::milliseconds kFactoryResetTimeout { 300000 };
    // Always sent as the reset's confirmation, whatever word the user typed in their language.
    static constexpr QStringView kFactoryResetConfirmation = u"DELETE";

    explicit AdminClient(
        transport::PinnedConnection connection, std::chrono::milliseconds timeout = kTimeout);

    QCoro::Task<QList<AdminUser>> users() const;
    // Blank names fail before any request.
    QCoro::Task<StartPassword> createUser(QString username) const;
    QCoro::Task<StartPassword> resetPassword(QString userId, QString username) const;
    QCoro::Task<> setActive(QString userId, bool active) const;
    QCoro::Task<> addToGroup(QString userId, QString groupName) const;
    QCoro::Task<> removeFromGroup(QString userId, QString groupName) const;

    QCoro::Task<AdminGroups> groups() const;
    // Blank names fail before any request.
    QCoro::Task<> createGroup(QString name) const;
    QCoro::Task<> deleteGroup(QString groupId) const;
    QCoro::Task<> grantRight(QString groupId, QString right) const;
    QCoro::Task<> revokeRight(QString groupId, QString right) const;

    QCoro::Task<QList<AdminProject>> projects() const;
    QCoro::Task<QList<OversightHolder>> oversight() const;
    // 100 entries from `offset`.
    QCoro::Task<AuditPage> audit(int offset) const;

    // Deletes the device's content (and the accounts when chosen); may take minutes.
    QCoro::Task<FactoryResetResult> factoryReset(FactoryResetChoice choice) const;

    // "/api/v1/admin" + the segments, each percent-encoded as one segment.
    static QString adminPath(std::initializer_list<QStringView> segments);

private:
    transport::PinnedConnection m_connection;
    std::chrono::milliseconds m_timeout;
};

} // namespace mebrix::rights
