#pragma once

#include <QColor>
#include <QIcon>

namespace mebrix::screens {

enum class DetailIcon {
    moreVertical,
    edit,
    folder,
    share,
    pdf,
    unlink,
    deleteBin,
    sparkle,
    refresh,
    speaker,
    error,
    eyeOff,
    personAdd,
    close,
};

// Line icons of the meeting screen, drawn on a 24-unit grid in `color`.
QIcon detailIcon(DetailIcon icon, const QColor& color, int size = 18);

} // namespace mebrix::screens
