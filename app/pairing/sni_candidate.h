#pragma once

#include <QString>
#include <optional>

namespace mebrix::pairing {

// A text that can be presented as a TLS server name, or none: trimmed, trailing dots removed,
// 1..253 characters with at least one letter, dot-separated labels of 1..63 letters, digits and
// "-" that neither start nor end with "-". Case is kept. An IPv4 address is no candidate.
//
//   sniCandidate(u" box.example.org. "_s)  // "box.example.org"
//   sniCandidate(u"box"_s)                 // "box" (a single label is fine)
//   sniCandidate(u"192.168.1.5"_s)         // none
std::optional<QString> sniCandidate(const QString& text);
std::optional<QString> sniCandidate(const std::optional<QString>& text);

} // namespace mebrix::pairing
