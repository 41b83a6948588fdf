/*
 * Reads the provisioning JSON into pairing targets and matches discovered peers against them. load
 * takes the first candidate that exists and hands it to read, which checks the file as a whole
 * before passing each list element to entryFrom. A fault in the file's frame gives an empty result
 * and one log note, while a fault in an entry drops just that entry. The two look-ups at the end
 * work on the finished list: one compares peer keys, the other fingerprints.
 */
#include "pairing/provided_appliances.h"

#include "discovery/discovery_log.h"
#include "pairing/pairing_payload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QOperatingSystemVersion>
#include <QSet>
#include <variant>

using namespace Qt::StringLiterals;

namespace mebrix::pairing {

namespace {

// A null log means the process-wide one. load passes its pointer on to read unresolved, so both
// end up at the same log.
discovery::DiscoveryLog& logOr(discovery::DiscoveryLog* log)
{
    return log ? *log : discovery::DiscoveryLog::instance();
}

void noteIgnored(discovery::DiscoveryLog& log, const QString& file, const QString& why)
{
    log.event(u"provided.fehler"_s, { { u"datei"_s, file }, { u"text"_s, why } });
}

QString reasonFor(ManualInputError error)
{
    switch (error) {
    case ManualInputError::empty:
        return u"Adresse und Fingerabdruck fehlen"_s;
    case ManualInputError::missingAddress:
        return u"Adresse fehlt"_s;
    case ManualInputError::badAddress:
        return u"Adresse oder Port ungueltig"_s;
    // Leaves the switch for the return below it, which also serves a value outside the
    // enumerators. Without a default label, compilers can warn when an enumerator is added and not
    // handled here.
    case ManualInputError::badFingerprint:
        break;
    }
    return u"Fingerabdruck ungueltig (64 Hex-Zeichen erwartet)"_s;
}

// One entry as a target, or why it is skipped.
std::variant<ManualPairingTarget, QString> entryFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return u"kein JSON-Objekt"_s;
    const QJsonObject entry = value.toObject();
    // toString() gives an empty string for a number or an object, so without this check a wrongly
    // typed field would look like a missing one. A null field counts as absent.
    for (const auto key : { "name"_L1, "address"_L1, "fingerprint"_L1, "certificateName"_L1 }) {
        const QJsonValue field = entry.value(key);
        if (!field.isUndefined() && !field.isNull() && !field.isString())
            return u"\"%1\" ist kein Text"_s.arg(key);
    }
    QString address = entry.value("address"_L1).toString().trimmed();
    const QJsonValue port = entry.value("port"_L1);
    if (!port.isUndefined() && !port.isNull()) {
        const double number = port.toDouble(-1);
        if (!port.isDouble() || number != double(int(number)) || number < 1 || number > 65535)
            return u"Port ungueltig"_s;
        // An IPv6 literal needs its brackets before a port can follow it.
        if (address.contains(u':') && !address.startsWith(u'['))
            address = u'[' + address + u']';
        // With port 443, "box.example.org" becomes "box.example.org:443" and "fe80::1" becomes
        // "[fe80::1]:443". An empty address stays empty, so the parser is not handed a bare
        // ":443".
        if (!address.isEmpty())
            address += u':' + QString::number(int(number));
    }
    const ManualPairingInput input = parseManualFields(address, entry.value("fingerprint"_L1).toString(),
        entry.value("certificateName"_L1).toString(), entry.value("name"_L1).toString());
    if (!input.target)
        return reasonFor(input.error.value_or(ManualInputError::empty));
    return *input.target;
}

} // namespace

QStringList ProvidedAppliances::candidateFiles()
{
    // A variable that is set but empty yields no candidates at all, which turns the system-wide
    // files off instead of falling back to them.
    if (qEnvironmentVariableIsSet(environmentVariable)) {
        const QString file = qEnvironmentVariable(environmentVariable);
        return file.isEmpty() ? QStringList() : QStringList { file };
    }
    QStringList files;
    if (QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows) {
        const QString programData = qEnvironmentVariable("ProgramData");
        if (!programData.isEmpty())
            files.append(QDir(programData).filePath(u"Mebrix/appliances.json"_s));
        return files;
    }
    // Unset and empty are treated alike. The order of the folders is kept, and it decides which
    // file load picks.
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = u"/etc/xdg"_s;
    for (const QString& dir : dirs.split(u':', Qt::SkipEmptyParts)) {
        // Relative entries are invalid in the XDG list and ignored.
        if (QDir::isAbsolutePath(dir))
            files.append(QDir(dir).filePath(u"mebrix/appliances.json"_s));
    }
    return files;
}

ProvidedAppliances ProvidedAppliances::load(discovery::DiscoveryLog* log)
{
    const bool named = qEnvironmentVariableIsSet(environmentVariable);
    for (const QString& file : candidateFiles()) {
        // Existence alone decides: if this file turns out to be malformed, the result is empty and
        // later folders are not tried.
        if (QFileInfo::exists(file))
            return read(file, log);
        // A file somebody named explicitly is expected to be there, so its absence is noted; a
        // missing default file stays silent.
        if (named) {
            noteIgnored(logOr(log), file, u"Datei fehlt"_s);
            break;
        }
    }
    return {};
}

ProvidedAppliances ProvidedAppliances::read(const QString& file, discovery::DiscoveryLog* log)
{
    discovery::DiscoveryLog& notes = logOr(log);
    const QFileInfo info(file);
    // Also refuses a folder of that name, and the note tells this case from a missing file.
    if (!info.isFile()) {
        noteIgnored(notes, file, info.exists() ? u"keine Datei"_s : u"Datei fehlt"_s);
        return {};
    }
    if (info.size() > maxFileBytes) {
        noteIgnored(notes, file, u"zu gross (%1 Bytes)"_s.arg(info.size()));
        return {};
    }
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) {
        noteIgnored(notes, file, u"nicht lesbar: "_s + source.errorString());
        return {};
    }
    // The size was checked before opening, and the file may have grown since. The bound keeps the
    // read to 1048577 bytes at most.
    const QByteArray bytes = source.read(maxFileBytes + 1);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        noteIgnored(notes, file,
            u"kein gueltiges JSON: %1 bei Zeichen %2"_s.arg(parseError.errorString()).arg(parseError.offset));
        return {};
    }
    if (!document.isObject()) {
        noteIgnored(notes, file, u"kein JSON-Objekt"_s);
        return {};
    }
    const QJsonObject root = document.object();
    const QJsonValue version = root.value("v"_L1);
    // The version must be a JSON number: 1 and 1.0 pass, the string "1" does not.
    if (!version.isDouble() || version.toDouble() != 1) {
        noteIgnored(notes, file, u"Version fehlt oder unbekannt (erwartet \"v\": 1)"_s);
        return {};
    }
    if (!root.value("appliances"_L1).isArray()) {
        noteIgnored(notes, file, u"\"appliances\" fehlt oder ist keine Liste"_s);
        return {};
    }

    // From here on the file counts as read: its path is kept even if every entry is then dropped,
    // whereas the early returns above leave it empty.
    ProvidedAppliances result;
    result.file = file;
    // Holds the fingerprints of accepted entries only. The first valid entry wins and a later one
    // with the same fingerprint is dropped, even if its address differs; a rejected entry blocks
    // nothing.
    QSet<QString> fingerprints;
    const QJsonArray entries = root.value("appliances"_L1).toArray();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto entry = entryFrom(entries[i]);
        QString reason;
        if (const QString* why = std::get_if<QString>(&entry))
            reason = *why;
        else if (fingerprints.contains(std::get<ManualPairingTarget>(entry).fingerprint))
            reason = u"Fingerabdruck doppelt"_s;
        if (!reason.isEmpty()) {
            // Entries are numbered from 1 in the log, so entries[0] is reported as 1.
            notes.event(u"provided.verworfen"_s,
                { { u"datei"_s, file }, { u"eintrag"_s, int(i + 1) }, { u"grund"_s, reason } });
            continue;
        }
        // The variant must hold a target here: each text entryFrom returns is non-empty and would
        // have led to the continue above.
        const ManualPairingTarget& target = std::get<ManualPairingTarget>(entry);
        fingerprints.insert(target.fingerprint);
        result.appliances.append(target);
    }
    notes.event(
        u"provided.gelesen"_s, { { u"datei"_s, file }, { u"geraete"_s, int(result.appliances.size()) } });
    return result;
}

// Each target is turned into a peer first, so both sides get their key from the same function. If
// several targets share the key, the first in file order is returned.
std::optional<ManualPairingTarget> providedTargetFor(
    const QList<ManualPairingTarget>& provided, const discovery::AppliancePeer& peer)
{
    const QString key = peer.key();
    for (const ManualPairingTarget& target : provided)
        if (target.toPeer().key() == key)
            return target;
    return std::nullopt;
}

bool isProvidedDevice(const QList<ManualPairingTarget>& provided, const discovery::AppliancePeer& peer)
{
    // Only the advertised value is normalised here; the listed fingerprints are compared as they
    // are stored in the targets. A peer that advertises none ends up with an empty text and
    // matches nothing.
    const QString advertised
        = PairingPayload::normalizeFingerprint(peer.advertisedFingerprint().value_or(QString()));
    if (advertised.isEmpty())
        return false;
    return std::any_of(provided.begin(), provided.end(),
        [&advertised](const ManualPairingTarget& target) { return target.fingerprint == advertised; });
}

} // namespace mebrix::pairing
