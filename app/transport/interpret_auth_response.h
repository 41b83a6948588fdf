#pragma once

#include <QJsonValue>
#include <QString>

namespace mebrix::transport {

// True when the path (without query) ends with "/auth/login" or "/auth/me": those always answer
// with JSON, so an empty success body there is not the appliance.
bool alwaysJson(const QString& path);

// Reads an answer into its JSON value or throws a member of the AuthException family. A blank
// success body gives Undefined ("none"); a JSON null body gives Null.
QJsonValue interpretAuthResponse(int status, const QString& body, bool alwaysJsonPath, bool bearerSent);

} // namespace mebrix::transport
