#pragma once

#include "upload/upload_failure.h"

#include <QString>

namespace mebrix::l10n {
class L;
}

namespace mebrix::upload {

// "Aufnahme hochladen" / "Upload a recording": the progress dialog's and the notices' title.
QString uploadDialogTitle(const l10n::L& texts);
// "Unbenannt" / "Untitled".
QString uploadFallbackTitle(const l10n::L& texts);
// "Meeting wird angelegt" / "Creating the meeting".
QString uploadCreatingText(const l10n::L& texts);
// file name + " wird hochgeladen" / "Uploading " + file name.
QString uploadingText(const QString& fileName, const l10n::L& texts);
// What the failure notice says.
QString uploadFailureMessage(UploadFailure failure, const l10n::L& texts);

} // namespace mebrix::upload
