// Any status and body must end in a JSON value or a member of the AuthException family.
#include "transport/auth_exception.h"
#include "transport/interpret_auth_response.h"
#include "transport/json_text.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int status = 100 + (data[0] | (data[1] << 8)) % 500;
    const bool alwaysJson = data[2] & 1;
    const bool bearer = data[2] & 2;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));
    // The request layer only interprets strictly decoded text; lossy decoding covers the rest too.
    const auto strict = mebrix::transport::decodeUtf8Strict(bytes);
    const QString body = strict ? *strict : QString::fromUtf8(bytes);
    try {
        const QJsonValue value = mebrix::transport::interpretAuthResponse(status, body, alwaysJson, bearer);
        if (status < 200 || status > 299)
            std::abort(); // only success statuses may give a value
        if (value.isUndefined() && !body.trimmed().isEmpty())
            std::abort(); // "none" only for a blank body
    } catch (const mebrix::transport::AuthException& e) {
        if (e.message().isEmpty() && status != 429)
            std::abort();
    }
    (void)mebrix::transport::repairBareNonNumbers(body);
    return 0;
}
