/*
 * Reads a page of audit entries together with the total, which comes from its own field and is not
 * compared with the entries read.
 */
#include "rights/audit_page.h"

#include "meetings/parse_list.h"
#include "rights/json_fields.h"

using namespace Qt::StringLiterals;

namespace mebrix::rights {

AuditPage AuditPage::parse(const QJsonValue& value)
{
    AuditPage page;
    page.entries = meetings::parseList<AuditEntry>(value, u"entries", &AuditEntry::tryFrom);
    page.total = json::wholeNumber(value.toObject().value(u"total"_s)).value_or(0);
    return page;
}

} // namespace mebrix::rights
