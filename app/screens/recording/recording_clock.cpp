/*
 * Turns a duration into clock text, dropping fractions of a second: 59999 ms give "00:59", 3600000
 * ms give "60:00".
 */
#include "screens/recording/recording_clock.h"

namespace mebrix::screens {

QString formatRecordingClock(std::chrono::milliseconds duration)
{
    const qint64 seconds = std::max<qint64>(0, duration.count()) / 1000;
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace mebrix::screens
