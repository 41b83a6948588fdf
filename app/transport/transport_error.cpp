/*
 * Joins kind name and detail once, at construction, into the UTF-8 text that what() returns.
 */
#include "transport/transport_error.h"

using namespace Qt::StringLiterals;

namespace mebrix::transport {

TransportError::TransportError(Kind kind, Phase phase, QString detail)
    : m_kind(kind)
    , m_phase(phase)
    , m_detail(std::move(detail))
    , m_what((kindName(kind) + u": "_s + m_detail).toUtf8())
{
}

QString TransportError::kindName(Kind kind)
{
    switch (kind) {
    case Kind::PinRejected:
        return u"PinRejected"_s;
    case Kind::Handshake:
        return u"Handshake"_s;
    case Kind::Tls:
        return u"Tls"_s;
    case Kind::Timeout:
        return u"Timeout"_s;
    case Kind::Socket:
        return u"Socket"_s;
    case Kind::Protocol:
        return u"Protocol"_s;
    case Kind::Closed:
        return u"Closed"_s;
    }
    // Reached only by a value outside the enum.
    return {};
}

} // namespace mebrix::transport
