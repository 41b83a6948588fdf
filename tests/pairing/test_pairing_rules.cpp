// The pure rules of pairing: which texts may be presented as a TLS server name, where a peer is
// reached and under which name, how fingerprints compare, how typed connection details are read,
// and how peers are relabelled for a pin.
#include "pairing/manual_pairing_target.h"
#include "pairing/pairing_payload.h"
#include "pairing/peer_address.h"
#include "pairing/peer_identity.h"
#include "pairing/sni_candidate.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix::pairing;
using mebrix::discovery::AppliancePeer;
using mebrix::discovery::PeerAttributes;

using OptionalText = std::optional<QString>;
// Test columns travel through QVariant, which needs these types declared as metatypes. The macro
// has to stand outside any namespace, so it cannot move into the anonymous one below.
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(ManualInputError)

namespace {

// Already in normal form, upper case without separators, so parsed results can be compared with it
// directly.
const QString fingerprint64 = u"0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"_s;

// Gives the same fingerprint in another notation, "0123" as "01:23", to show that notation does
// not matter when comparing or parsing.
QString withColons(const QString& hex)
{
    QStringList pairs;
    for (qsizetype i = 0; i < hex.size(); i += 2)
        pairs.append(hex.mid(i, 2).toLower());
    return pairs.join(u':');
}

// Leaves the address list empty by default, in which case the probe falls back to the host. Tests
// that care about the instance name overwrite it afterwards.
AppliancePeer peerOf(const QString& host, PeerAttributes attributes, QStringList addresses = {})
{
    return AppliancePeer { u"Box._mebrix._tcp.local"_s, host, 443, addresses, attributes };
}

} // namespace

// These tests call plain functions and need no emulator, service or store. Qt Test runs a slot
// ending in _data first and then calls the slot of the same name once per row.
class TestPairingRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An expected value of none means that the text must not be presented as a server name at all.
    void sniCandidates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<OptionalText>("expected");
        const OptionalText none;
        QTest::newRow("dns name, case kept") << u"Box.Example.org"_s << OptionalText(u"Box.Example.org"_s);
        QTest::newRow("single label") << u"meeting-box"_s << OptionalText(u"meeting-box"_s);
        // Blanks at both ends go first, then all trailing dots, leaving "box.local".
        QTest::newRow("blanks and trailing dots") << u"  box.local... "_s << OptionalText(u"box.local"_s);
        QTest::newRow("ipv4 address") << u"192.168.1.50"_s << none;
        // Digits alone would satisfy the rules for a label, so this needs a rule of its own.
        QTest::newRow("digits only") << u"12345"_s << none;
        QTest::newRow("empty") << QString() << none;
        QTest::newRow("dots only") << u"..."_s << none;
        // Dots are forgiven at the end only; an empty label in the middle makes the whole name
        // unusable.
        QTest::newRow("empty label") << u"box..local"_s << none;
        QTest::newRow("leading hyphen") << u"-box.local"_s << none;
        // The hyphen rule applies to each label, not just to the ends of the whole text.
        QTest::newRow("trailing hyphen in label") << u"box-.local"_s << none;
        QTest::newRow("underscore") << u"my_box"_s << none;
        QTest::newRow("blank inside") << u"my box"_s << none;
        // Such names are refused, not converted to their ASCII form.
        QTest::newRow("non-ascii letter") << u"büro"_s << none;
        QTest::newRow("ipv6 literal") << u"fd00::1"_s << none;
        // DNS allows 63 characters per label, so this row and the next sit on either side of the
        // limit.
        QTest::newRow("label of 63") << QString(63, u'a') << OptionalText(QString(63, u'a'));
        QTest::newRow("label of 64") << QString(64, u'a') << none;
        // Adds up to 63 + 1 + 63 + 1 + 63 + 1 + 61 = 253 characters, the longest name allowed. The
        // last label is kept at 61 so that one more letter breaks the total length but not the
        // label limit.
        const QString name253 = QString(63, u'a') + u'.' + QString(63, u'b') + u'.' + QString(63, u'c') + u'.'
            + QString(61, u'd');
        QTest::newRow("name of 253") << name253 << OptionalText(name253);
        QTest::newRow("name of 254") << name253 + u'd' << none;
        // The length is measured after trailing dots are removed: 254 characters shrink to 253 and
        // pass.
        QTest::newRow("name of 254 before its trailing dot") << name253 + u'.' << OptionalText(name253);
    }
    void sniCandidates()
    {
        QFETCH(QString, text);
        QFETCH(OptionalText, expected);
        QCOMPARE(sniCandidate(text), expected);
    }

    // The order is "pin-sni", then "device", then the host. A candidate that sniCandidate() would
    // refuse is skipped, and the next one gets its turn.
    void serverNameForPeer_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<PeerAttributes>("attributes");
        QTest::addColumn<OptionalText>("expected");
        QTest::newRow("pin-sni first")
            << u"box.local"_s
            << PeerAttributes { { u"pin-sni"_s, u"box.corp.example"_s }, { u"device"_s, u"box"_s } }
            << OptionalText(u"box.corp.example"_s);
        QTest::newRow("single-label device over .local host")
            << u"box.local"_s << PeerAttributes { { u"device"_s, u"box"_s } } << OptionalText(u"box"_s);
        QTest::newRow("ipv4 device falls through to host")
            << u"box.local"_s << PeerAttributes { { u"device"_s, u"192.168.1.50"_s } }
            << OptionalText(u"box.local"_s);
        // "no name" contains a blank, so the device name is used. The host could not have helped,
        // being an IP address.
        QTest::newRow("invalid pin-sni falls through to device")
            << u"10.0.0.2"_s << PeerAttributes { { u"pin-sni"_s, u"no name"_s }, { u"device"_s, u"box"_s } }
            << OptionalText(u"box"_s);
        // With no usable candidate the result is empty, and an address is never offered as a
        // server name.
        QTest::newRow("ip host and nothing else") << u"10.0.0.2"_s << PeerAttributes {} << OptionalText();
    }
    void serverNameForPeer()
    {
        QFETCH(QString, host);
        QFETCH(PeerAttributes, attributes);
        QFETCH(OptionalText, expected);
        QCOMPARE(sniHostFor(peerOf(host, attributes)), expected);
    }

    void probeHostIsFirstAddressElseHost()
    {
        // Only the first address counts. The host is a fallback for peers without addresses, not a
        // second try.
        QCOMPARE(probeHostFor(peerOf(u"box.local"_s, {}, { u"10.0.0.7"_s, u"10.0.0.8"_s })), u"10.0.0.7"_s);
        QCOMPARE(probeHostFor(peerOf(u"box.local"_s, {})), u"box.local"_s);
    }

    void fingerprintComparison()
    {
        // Drops everything but hex digits, here blanks, colon, hyphen and "z", and raises the
        // case. Seven digits come out, so the length is not checked at this point;
        // parseManualFields() does that.
        QCOMPARE(PairingPayload::normalizeFingerprint(u" ab:CD 0f-9z "_s), u"ABCD0F9"_s);
        QVERIFY(fingerprintMatches(withColons(fingerprint64), fingerprint64));
        // The last digit is F, so this text differs in that one place: a match needs all 64
        // digits.
        QVERIFY(!fingerprintMatches(fingerprint64, fingerprint64.left(63) + u'0'));
        // Two texts without a single hex digit are not "equal fingerprints".
        QVERIFY(!fingerprintMatches(u"::"_s, u"--"_s));
        // Both sides normalise to the same empty text, which a plain comparison would call equal.
        // A missing fingerprint must never count as a match.
        QVERIFY(!fingerprintMatches(QString(), QString()));
    }

    void manualFields_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("fingerprint");
        QTest::addColumn<QString>("certificateName");
        QTest::addColumn<ManualInputError>("error");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<OptionalText>("sni");
        // Failing rows leave the host empty, and manualFields() takes that as the sign to expect
        // an error.
        const auto failing = [](const char* row, const QString& address, const QString& fingerprint,
                                 ManualInputError error) {
            QTest::newRow(row) << address << fingerprint << QString() << error << QString() << 0
                               << OptionalText();
        };
        // The error in a passing row is just a filler for the column and is not compared.
        const auto passing
            = [](const char* row, const QString& address, const QString& fingerprint,
                  const QString& certificateName, const QString& host, int port, OptionalText sni) {
                  QTest::newRow(row) << address << fingerprint << certificateName << ManualInputError {}
                                     << host << port << sni;
              };
        failing("both empty", QString(), QString(), ManualInputError::empty);
        failing("only blanks", u"   "_s, u" \t"_s, ManualInputError::empty);
        // The address is judged missing even though the fingerprint is fine; when both are blank
        // the error is "empty" instead.
        failing("address missing", u" "_s, fingerprint64, ManualInputError::missingAddress);
        failing("fingerprint missing", u"box:443"_s, QString(), ManualInputError::badFingerprint);
        // 62 digits here and 66 in the next row: both are whole byte pairs, so it is the exact
        // length of 64 that rejects them.
        failing("fingerprint short", u"box:443"_s, fingerprint64.left(62), ManualInputError::badFingerprint);
        failing("fingerprint long", u"box:443"_s, fingerprint64 + u"AB"_s, ManualInputError::badFingerprint);
        // The port has to be typed; no default such as 443 is filled in.
        failing("ipv4 without port", u"192.168.1.50"_s, fingerprint64, ManualInputError::badAddress);
        failing("host without port", u"box.example.org"_s, fingerprint64, ManualInputError::badAddress);
        // Valid ports run from 1 to 65535. This row and the next lie just outside, and the last
        // two passing rows are the limits themselves.
        failing("port 0", u"box:0"_s, fingerprint64, ManualInputError::badAddress);
        failing("port 65536", u"box:65536"_s, fingerprint64, ManualInputError::badAddress);
        failing("blank in host", u"my box:443"_s, fingerprint64, ManualInputError::badAddress);
        failing("empty port", u"box:"_s, fingerprint64, ManualInputError::badAddress);
        // Without brackets it is unclear whether 443 is the port or the last group of the address,
        // so the text is refused rather than guessed at.
        failing("ipv6 without brackets", u"fd00::5:443"_s, fingerprint64, ManualInputError::badAddress);
        failing("url with scheme", u"https://box:443"_s, fingerprint64, ManualInputError::badAddress);

        // The host is lowered in case and doubles as the server name, as no certificate name was
        // typed.
        passing("host name, port, fingerprint with colons", u"Box.Example.org:8443"_s,
            withColons(fingerprint64), QString(), u"box.example.org"_s, 8443,
            OptionalText(u"box.example.org"_s));
        passing("ipv4 with port, no name to present", u" 192.168.1.50:8443 "_s, fingerprint64, QString(),
            u"192.168.1.50"_s, 8443, OptionalText());
        // The brackets just separate address and port; the target holds the bare address in lower
        // case.
        passing("ipv6 in brackets", u"[FD00::5]:443"_s, fingerprint64, QString(), u"fd00::5"_s, 443,
            OptionalText());
        // The typed name is cleaned like any server name candidate: blanks and the trailing dot
        // go, leaving "meeting-box.corp".
        passing("certificate name wins", u"192.168.1.50:443"_s, fingerprint64, u"  meeting-box.corp. "_s,
            u"192.168.1.50"_s, 443, OptionalText(u"meeting-box.corp"_s));
        // An unusable certificate name is no error, but it does not fall back to the host either,
        // although "box.example.org" would qualify. This differs from sniHostFor(), which moves on
        // to the next candidate.
        passing("invalid certificate name gives none", u"box.example.org:443"_s, fingerprint64, u"no name"_s,
            u"box.example.org"_s, 443, OptionalText());
        passing(
            "port 65535", u"box:65535"_s, fingerprint64, QString(), u"box"_s, 65535, OptionalText(u"box"_s));
        passing("port 1", u"box:1"_s, fingerprint64, QString(), u"box"_s, 1, OptionalText(u"box"_s));
    }
    void manualFields()
    {
        QFETCH(QString, address);
        QFETCH(QString, fingerprint);
        QFETCH(QString, certificateName);
        QFETCH(ManualInputError, error);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(OptionalText, sni);

        const ManualPairingInput input = parseManualFields(address, fingerprint, certificateName);
        // Holds for failing and passing rows alike: the input is valid exactly when no error is
        // set.
        QCOMPARE(input.isValid(), input.error == std::nullopt);
        // Has to return here, because a failed parse has no target and the comparisons below
        // dereference it.
        if (host.isEmpty()) {
            QVERIFY(!input.target);
            QCOMPARE(input.error, std::optional(error));
            return;
        }
        QVERIFY2(input.target, input.error ? qPrintable(QString::number(int(*input.error))) : "");
        QCOMPARE(input.target->host, host);
        // Without a display name the host also becomes the name of the target.
        QCOMPARE(input.target->name, host);
        QCOMPARE(input.target->port, port);
        // Rows typed with colons and in lower case must arrive here in the normal form too.
        QCOMPARE(input.target->fingerprint, fingerprint64);
        QCOMPARE(input.target->sni, sni);
    }

    void manualDisplayNameNamesTheTarget()
    {
        // The third argument is the empty certificate name, the fourth the display name, which is
        // trimmed and changes nothing but the target's name.
        const ManualPairingInput input
            = parseManualFields(u"10.0.0.9:443"_s, fingerprint64, QString(), u" Raum 3 "_s);
        QVERIFY(input.target);
        QCOMPARE(input.target->name, u"Raum 3"_s);
        QCOMPARE(input.target->sni, OptionalText()); // "Raum 3" is no server name
    }

    void manualTargetAsPeer()
    {
        const ManualPairingTarget target { u"box.example.org"_s, u"box.example.org"_s, 8443, fingerprint64,
            u"box.example.org"_s };
        const AppliancePeer peer = target.toPeer();
        QCOMPARE(peer.host, u"box.example.org"_s);
        QCOMPARE(peer.port, 8443);
        // The typed host is also listed as the sole address, so probing the peer reaches just what
        // was entered.
        QCOMPARE(peer.addresses, QStringList { u"box.example.org"_s });
        // The attributes look like those of a discovered device, so identity, server name and
        // fingerprint are read by the same functions for both kinds of peer.
        QCOMPARE(peer.attributes,
            (PeerAttributes { { u"name"_s, target.name }, { u"device"_s, target.name },
                { u"fp"_s, fingerprint64 }, { u"pin-sni"_s, u"box.example.org"_s } }));
        QCOMPARE(peer.advertisedFingerprint(), std::optional(fingerprint64));
        QCOMPARE(trustIdentityFor(peer), u"box.example.org"_s);

        ManualPairingTarget withoutName = target;
        withoutName.sni = std::nullopt;
        // Without a server name the entry is left out altogether, not stored as empty text.
        QVERIFY(!withoutName.toPeer().attributes.contains(u"pin-sni"_s));
    }

    void peerIsRelabelledForAnotherPin()
    {
        const AppliancePeer peer
            = peerOf(u"10.0.0.2"_s, { { u"device"_s, u"10.0.0.2"_s }, { u"fp"_s, fingerprint64 } });
        mebrix::trust::PinnedAppliance pin { u"10.0.0.2"_s, fingerprint64, u"Box"_s,
            QDateTime::currentDateTimeUtc(), std::nullopt };
        // The pin has the same identity and no server name, so the peer comes back unchanged. The
        // differing display name "Box" does not matter.
        QCOMPARE(peerFor(peer, pin), peer);

        // With another identity the peer takes on that of the pin, while the host and the
        // advertised fingerprint stay, so the same device is still reached and checked.
        pin.identity = u"meeting-box"_s;
        const AppliancePeer relabelled = peerFor(peer, pin);
        QCOMPARE(trustIdentityFor(relabelled), u"meeting-box"_s);
        QCOMPARE(relabelled.host, peer.host);
        QCOMPARE(relabelled.attributes.value(u"fp"_s), fingerprint64);
    }

    void identityOfPeer()
    {
        // Blanks and trailing dots go and the case is lowered, so spellings of one name share one
        // identity. sniCandidate() cleans up the same way but keeps the case.
        QCOMPARE(
            trustIdentityFor(peerOf(u"h"_s, { { u"device"_s, u" Meeting-Box.. "_s } })), u"meeting-box"_s);
        AppliancePeer unnamed = peerOf(u"h"_s, {});
        unnamed.name = u"Box-7._mebrix._tcp.local."_s;
        // Without a "device" entry the full instance name is used, cleaned in the same way, and
        // not the host "h".
        QCOMPARE(trustIdentityFor(unnamed), u"box-7._mebrix._tcp.local"_s);
    }

    void knownEndpointAsPeer()
    {
        const mebrix::trust::KnownEndpoint endpoint { u"box"_s, u"Box"_s, u"10.0.0.2"_s, 8443,
            u"box.corp"_s };
        // An endpoint saved earlier must give a complete peer without discovery: where to connect,
        // which identity to look up and which server name to present.
        const AppliancePeer peer = toPeer(endpoint);
        QCOMPARE(peer.name, u"Box"_s);
        QCOMPARE(probeHostFor(peer), u"10.0.0.2"_s);
        QCOMPARE(peer.port, 8443);
        QCOMPARE(trustIdentityFor(peer), u"box"_s);
        // The saved "box.corp" takes precedence over the identity "box", which would be a valid
        // server name as well.
        QCOMPARE(sniHostFor(peer), OptionalText(u"box.corp"_s));
    }
};

QTEST_GUILESS_MAIN(TestPairingRules)
#include "test_pairing_rules.moc"
