/*
 * Needs no setup or teardown here, so m_comInitialised simply stays false.
 */
#include "host/platform_session.h"

namespace mebrix::host {

PlatformSession::PlatformSession() = default;

PlatformSession::~PlatformSession() = default;

} // namespace mebrix::host
