#pragma once

#include "export/export_choice.h"

#include <QIcon>

namespace mebrix::exports {

// A document line icon (text lines for PDF, a hash mark for Markdown), drawn in black for tinting.
QIcon exportIcon(ExportFormat format);

} // namespace mebrix::exports
