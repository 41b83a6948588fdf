#pragma once

#include <QByteArray>
#include <QStringView>

namespace mebrix::transport {

// A device value (meeting id, user id, …) as exactly one percent-encoded path segment: everything
// but letters, digits, "-", "_", "." and "~" is encoded as UTF-8 bytes, so "/", "?", "#" and "%"
// inside the value can never change which endpoint a request reaches; a value of only dots ("."
// or "..") is encoded too, so it cannot climb the path either.
QByteArray pathSegment(QStringView value);

} // namespace mebrix::transport
