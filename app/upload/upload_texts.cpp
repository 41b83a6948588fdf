/*
 * Supplies the upload's wording in German and English. Each function hands both versions to the
 * given L, German first, and returns its choice, so a caller that wants a new language after a
 * switch has to ask again.
 */
#include "upload/upload_texts.h"

#include "l10n/l.h"

using namespace Qt::StringLiterals;

namespace mebrix::upload {

QString uploadDialogTitle(const l10n::L& texts)
{
    return texts.text(u"Aufnahme hochladen"_s, u"Upload a recording"_s);
}

QString uploadFallbackTitle(const l10n::L& texts)
{
    return texts.text(u"Unbenannt"_s, u"Untitled"_s);
}

QString uploadCreatingText(const l10n::L& texts)
{
    return texts.text(u"Meeting wird angelegt"_s, u"Creating the meeting"_s);
}

QString uploadingText(const QString& fileName, const l10n::L& texts)
{
    // Joined with + and not through arg(), so a "%1" in a file name stays as it is.
    return texts.text(fileName + u" wird hochgeladen"_s, u"Uploading "_s + fileName);
}

// Blank lines part the cause from the advice. The switch has no default, which lets a compiler
// warn about a failure without its own case; such a value would get the general message at the
// end.
QString uploadFailureMessage(UploadFailure failure, const l10n::L& texts)
{
    switch (failure) {
    case UploadFailure::tooLarge:
        return texts.text(
            u"Die Datei ist zu groß für dieses Gerät."_s, u"The file is too large for this device."_s);
    // The formats named here mirror isUploadableAudio() in upload_rules.cpp and have to change
    // with it; "oga" is accepted there but covered here by OGG.
    case UploadFailure::unsupportedFormat:
        return texts.text(
            u"Dieses Format wird nicht unterstützt.\n\nUnterstützt werden WAV, MP3, M4A, AAC, OGG, "
            u"Opus, FLAC, WebM und MP4 mit Tonspur."_s,
            u"This format is not supported.\n\nSupported are WAV, MP3, M4A, AAC, OGG, Opus, FLAC, WebM and "
            u"MP4 "
            u"with an audio track."_s);
    case UploadFailure::unsupportedDevice:
        return texts.text(
            u"Dieses Gerät kann noch keine Dateien annehmen.\n\nBitte die Appliance aktualisieren. "
            u"Aufnehmen geht weiterhin."_s,
            u"This device cannot accept files yet.\n\nPlease update the appliance. Recording still works."_s);
    case UploadFailure::alreadyHasAudio:
        return texts.text(
            u"Dieses Meeting hat schon eine Aufnahme."_s, u"This meeting already has a recording."_s);
    case UploadFailure::unreadable:
        return texts.text(u"Die Datei ließ sich nicht lesen."_s, u"The file could not be read."_s);
    case UploadFailure::empty:
        return texts.text(u"Die Datei ist leer."_s, u"The file is empty."_s);
    case UploadFailure::other:
        break;
    }
    return texts.text(u"Es ist ein unerwarteter Fehler aufgetreten.\n\nBitte erneut versuchen."_s,
        u"An unexpected error occurred.\n\nPlease try again."_s);
}

} // namespace mebrix::upload
