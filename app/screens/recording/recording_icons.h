#pragma once

#include <QColor>
#include <QIcon>

namespace mebrix::screens {

enum class RecordingIcon { microphone, microphoneOff, stop, upload, folder, pause, play, swap, close };

// Line icons of the recording dialog and the live view, drawn on a 24-unit grid in `color`.
QIcon recordingIcon(RecordingIcon icon, const QColor& color, int size = 18);

} // namespace mebrix::screens
