#pragma once

#include "export/export_choice.h"

#include <QIcon>

namespace mebrix::exports {

// A document line icon with the format's short name ("PDF", "MD"), drawn in black for tinting.
QIcon exportIcon(ExportFormat format);

} // namespace mebrix::exports
