#pragma once

#include <QString>

namespace mebrix::screens {

// The banner's line while the device does not answer.
QString unreachableBannerText();
// The tooltip of controls that need the device while it does not answer.
QString needsDeviceTooltip();

} // namespace mebrix::screens
