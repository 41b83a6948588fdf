#pragma once

#include <QString>

// Keys of the trust records in the secure storage. Identities are written as URI components so
// that any device name gives a plain, unambiguous key.
//
//   pinKey(u"Büro 2/3"_s)       // "pin.v1.B%C3%BCro%202%2F3"
//   sessionKey(u"box"_s)        // "session.v1.box"
namespace mebrix::trust {

inline constexpr int recordFormatVersion = 1;

// Letters, digits and - _ . ! ~ * ' ( ) stay; everything else becomes upper-case percent-escapes
// of its UTF-8 bytes.
QString encodeUriComponent(const QString& text);

QString pinKey(const QString& identity);
QString sessionKey(const QString& identity);
// The identities that have pins, one per line.
QString pinIndexKey();
QString lastEndpointKey();

} // namespace mebrix::trust
