/*
 * Gives each upload failure its name and builds the message of UploadException from it.
 */
#include "upload/upload_failure.h"

using namespace Qt::StringLiterals;

namespace mebrix::upload {

QString uploadFailureName(UploadFailure failure)
{
    // Without a default label, compilers can warn about an unhandled enumerator; "other" shares
    // the final return.
    switch (failure) {
    case UploadFailure::tooLarge:
        return u"tooLarge"_s;
    case UploadFailure::unsupportedFormat:
        return u"unsupportedFormat"_s;
    case UploadFailure::unsupportedDevice:
        return u"unsupportedDevice"_s;
    case UploadFailure::alreadyHasAudio:
        return u"alreadyHasAudio"_s;
    case UploadFailure::unreadable:
        return u"unreadable"_s;
    case UploadFailure::empty:
        return u"empty"_s;
    case UploadFailure::other:
        break;
    }
    return u"other"_s;
}

namespace {

QString textForm(UploadFailure failure, const std::optional<QString>& detail)
{
    return u"UploadException("_s + uploadFailureName(failure) + u", "_s + detail.value_or(u"null"_s) + u')';
}

} // namespace

// The base text is built from detail before m_detail takes it by move. A missing detail prints as
// null: "UploadException(empty, null)".
UploadException::UploadException(UploadFailure failure, std::optional<QString> detail)
    : RecordingException(textForm(failure, detail))
    , m_failure(failure)
    , m_detail(std::move(detail))
{
}

} // namespace mebrix::upload
