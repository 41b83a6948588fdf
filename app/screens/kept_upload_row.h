#pragma once

#include <QMargins>
#include <QString>
#include <functional>

class QLabel;
class QWidget;

namespace mebrix::controls {
class AppButton;
}

namespace mebrix::screens {

// The row that the notices about recordings kept on this computer share: a plain-text line beside
// the "upload to the device" button (labelled in the active language).
struct KeptUploadRow {
    QLabel* label;
    controls::AppButton* upload;
};

// Lays the row out on `host` (which must not have a layout yet); `uploadName` is the button's
// object name, `upload` what a click does.
KeptUploadRow makeKeptUploadRow(
    QWidget* host, const QString& uploadName, QMargins margins, std::function<void()> upload);

} // namespace mebrix::screens
