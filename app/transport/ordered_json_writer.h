#pragma once

#include "json/ordered_json_writer.h"

namespace mebrix::transport {

// Request bodies are written by the same ordered writer as the trust store's records.
//   JsonObjectWriter().add(u"username", name).add(u"password", pw).add(u"client", u"device").toJson()
using JsonObjectWriter = json::OrderedJsonWriter;

} // namespace mebrix::transport
