#pragma once

#include <QIcon>
#include <QString>

namespace mebrix::controls {

// One choice of a segmented toggle.
struct SegmentedToggleItem {
    QString value;
    QString label;
    QIcon icon;
    bool enabled = true;
    // Shown on hover (e.g. why an item is disabled); the label in compact bars when empty.
    QString tooltip;
};

} // namespace mebrix::controls
