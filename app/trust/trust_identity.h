#pragma once

#include <QString>
#include <optional>

// Device identities: the key of every trust record.
//
//   normalizeIdentity(u"  Meeting-Box.local.. "_s)          // "meeting-box.local"
//   trustIdentityFrom(std::nullopt, u"Box-7."_s)            // "box-7"
//   trustIdentityFrom(u"..."_s, u"..."_s)                   // "..." (nothing normalises: name as is)
namespace mebrix::trust {

// Trims white space, removes every trailing dot, lower-cases the rest; none when nothing is left.
std::optional<QString> normalizeIdentity(const std::optional<QString>& raw);

// The identity of a peer from its "device" attribute (absent when it has none) and its name:
// the normalised attribute, else the normalised name, else the name unchanged. A peer type
// builds its trustIdentityFor on this.
QString trustIdentityFrom(const std::optional<QString>& deviceAttribute, const QString& peerName);

} // namespace mebrix::trust
