/*
 * Holds two process-wide flags in atomics; exchange() swaps and compares in one step, so two
 * threads setting the same new value cause one signal.
 */
#include "settings/process_flags.h"

namespace mebrix::settings {

Q_GLOBAL_STATIC(ProcessFlags, processFlags)

ProcessFlags& ProcessFlags::instance()
{
    return *processFlags();
}

void ProcessFlags::setSystemAudio(bool on)
{
    if (m_systemAudio.exchange(on) != on)
        Q_EMIT systemAudioChanged(on);
}

void ProcessFlags::setHybridProbe(bool on)
{
    if (m_hybridProbe.exchange(on) != on)
        Q_EMIT hybridProbeChanged(on);
}

} // namespace mebrix::settings
