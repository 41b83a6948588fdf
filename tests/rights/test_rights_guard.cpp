// How each client of the account and the administration words the request layer's failures: one
// table per rule, from the exception the request layer throws to the meeting family's member.
#include "meetings/meeting_exception.h"
#include "rights/rights_guard.h"
#include "transport/auth_exception.h"
#include "transport/transport_error.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix::rights;
using namespace mebrix::transport;

// Test table columns carry their values through Qt's metatype system, so the enum is declared to
// it here. The macro has to stand at global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(GuardRule)

namespace {

// Holds copies of the texts, because the caught exception is gone by the time a test compares
// them.
struct Mapped {
    QString type;
    QString message;
    QString hint;
};

// Runs one rule on one failure and flattens whatever comes out. Only the MeBrix family and
// TransportError are caught; anything else leaves this function as an exception, which is why the
// std::runtime_error case further down calls rethrowGuarded directly.
Mapped mapped(GuardRule rule, std::exception_ptr failure)
{
    try {
        rethrowGuarded(rule, failure);
    } catch (const mebrix::errors::MebrixException& error) {
        return { error.typeName(), error.message(), error.hint() };
    } catch (const TransportError& error) {
        // The type name is written by hand here, so a TransportError that passed through unchanged
        // can be told from a translated one. Its hint stays empty.
        return { u"TransportError"_s, error.detail(), {} };
    }
    // Reached only if rethrowGuarded returns without throwing. The empty type equals none of the
    // expected names, so the comparison in the test fails.
    return {};
}

std::exception_ptr server(int status)
{
    return std::make_exception_ptr(AuthServerException(status, u"Meldung der Appliance"_s));
}

// These are compared with typeName(), so a subclass does not pass for its base: where plain is
// expected, a MeetingRuleException fails.
const QString plain = u"MeetingException"_s;
const QString notFound = u"MeetingNotFoundException"_s;
const QString rule = u"MeetingRuleException"_s;
const QString forbidden = u"MeetingForbiddenException"_s;

} // namespace

// Each slot with a _data twin runs once per row. serverStatuses covers answers that carry an HTTP
// status, where the rules differ; otherFailures covers what must come out the same under all five
// rules.
class TestRightsGuard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void serverStatuses_data()
    {
        QTest::addColumn<GuardRule>("guard");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("type");
        // Both rules must give the same five results. The name goes into the row title through
        // addRow's format, for example "projects 404", so a failure shows which rule broke.
        const QList<std::pair<const char*, GuardRule>> administrationLike {
            { "administration", GuardRule::Administration },
            { "projects", GuardRule::Projects },
        };
        for (const auto& [name, guard] : administrationLike) {
            QTest::addRow("%s 403", name) << guard << 403 << forbidden;
            QTest::addRow("%s 404", name) << guard << 404 << notFound;
            QTest::addRow("%s 409", name) << guard << 409 << rule;
            QTest::addRow("%s 400", name) << guard << 400 << plain;
            QTest::addRow("%s 500", name) << guard << 500 << plain;
        }
        // Under Me no status gets a member of its own; even 403, 404 and 409 stay plain.
        QTest::newRow("me 403") << GuardRule::Me << 403 << plain;
        QTest::newRow("me 404") << GuardRule::Me << 404 << plain;
        QTest::newRow("me 409") << GuardRule::Me << 409 << plain;
        QTest::newRow("me 500") << GuardRule::Me << 500 << plain;
        // The only rule here that turns 400 into a MeetingRuleException; 403 in turn stays plain.
        QTest::newRow("updateMe 400") << GuardRule::UpdateMe << 400 << rule;
        QTest::newRow("updateMe 403") << GuardRule::UpdateMe << 403 << plain;
        QTest::newRow("updateMe 404") << GuardRule::UpdateMe << 404 << notFound;
        QTest::newRow("updateMe 409") << GuardRule::UpdateMe << 409 << rule;
        QTest::newRow("updateMe 500") << GuardRule::UpdateMe << 500 << plain;
        // Only 403 is singled out; 404 and 409 stay plain, unlike under Administration.
        QTest::newRow("selectable 403") << GuardRule::SelectableUsers << 403 << forbidden;
        QTest::newRow("selectable 404") << GuardRule::SelectableUsers << 404 << plain;
        QTest::newRow("selectable 409") << GuardRule::SelectableUsers << 409 << plain;
        QTest::newRow("selectable 500") << GuardRule::SelectableUsers << 500 << plain;
    }
    void serverStatuses()
    {
        QFETCH(GuardRule, guard);
        QFETCH(int, status);
        QFETCH(QString, type);
        const Mapped result = mapped(guard, server(status));
        QCOMPARE(result.type, type);
        // The expected wording depends on the resulting type alone, not on the rule that chose it.
        if (type == rule || type == forbidden) {
            // The device's own words, without a hint.
            QCOMPARE(result.message, u"Meldung der Appliance"_s);
            QVERIFY(result.hint.isEmpty());
        } else if (type == notFound) {
            QCOMPARE(result.message, u"Dieses Meeting gibt es nicht mehr."_s);
        } else {
            // The request layer's wording, which names the status, and its hint.
            const AuthServerException original(status, u"Meldung der Appliance"_s);
            // An exception built from the same arguments supplies the expected texts, so the test
            // follows changes in their wording. For status 500 the message must contain "500".
            QCOMPARE(result.message, original.message());
            QVERIFY(result.message.contains(QString::number(status)));
            QCOMPARE(result.hint, original.hint());
        }
    }

    void otherFailures_data()
    {
        QTest::addColumn<GuardRule>("guard");
        for (GuardRule guard : { GuardRule::Administration, GuardRule::Projects, GuardRule::Me,
                 GuardRule::UpdateMe, GuardRule::SelectableUsers })
            QTest::addRow("rule %d", int(guard)) << guard;
    }
    void otherFailures()
    {
        QFETCH(GuardRule, guard);
        // Two different failures end in the same type: the request layer's own pin exception and a
        // TransportError of kind PinRejected. The Closed case below shows that the kind decides,
        // not the class.
        QCOMPARE(mapped(guard, std::make_exception_ptr(AuthPinMismatchException(u"alert 42"_s))).type,
            u"MeetingPinMismatchException"_s);
        QCOMPARE(mapped(guard,
                     std::make_exception_ptr(TransportError(
                         TransportError::Kind::PinRejected, TransportError::Phase::Handshake, u"pin"_s)))
                     .type,
            u"MeetingPinMismatchException"_s);
        // Unreachable, a rejected token and the like: plain, with the request layer's texts.
        for (const auto& failure :
            { std::make_exception_ptr(AuthNetworkException(u"Verbindung abgerissen"_s)),
                std::make_exception_ptr(AuthTokenRejectedException()),
                std::make_exception_ptr(AuthNotMebrixException(404)) }) {
            // The 404 inside AuthNotMebrixException must not count as a missing meeting: under
            // Administration a server's 404 gives MeetingNotFoundException, this one gives plain.
            const Mapped result = mapped(guard, failure);
            QCOMPARE(result.type, plain);
            // An exception_ptr gives no access to its object, so the failure is thrown again to
            // read the texts to compare with.
            try {
                std::rethrow_exception(failure);
            } catch (const AuthException& original) {
                QCOMPARE(result.message, original.message());
                QCOMPARE(result.hint, original.hint());
            }
        }
        // Outside the family: unchanged.
        const Mapped closed = mapped(guard,
            std::make_exception_ptr(
                TransportError(TransportError::Kind::Closed, TransportError::Phase::Body, u"zu"_s)));
        QCOMPARE(closed.type, u"TransportError"_s);
        // The flag proves that the exception arrived with its own type; without it, a call that
        // simply returned would go unnoticed.
        bool passed = false;
        try {
            rethrowGuarded(guard, std::make_exception_ptr(std::runtime_error("other")));
        } catch (const std::runtime_error&) {
            passed = true;
        }
        QVERIFY(passed);
        // Already in the family: unchanged.
        QCOMPARE(mapped(guard, std::make_exception_ptr(mebrix::meetings::MeetingRuleException(u"x"_s))).type,
            rule);
    }
};

QTEST_GUILESS_MAIN(TestRightsGuard)
#include "test_rights_guard.moc"
