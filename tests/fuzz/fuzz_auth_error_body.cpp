// The error-body reader never throws, and what it keeps obeys its rules.
#include "transport/auth_error_body.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString body = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const mebrix::transport::AuthErrorBody parsed = mebrix::transport::AuthErrorBody::parse(body);
    for (const QString& problem : parsed.problems) {
        if (problem.isEmpty())
            std::abort();
    }
    if (body.isEmpty() && parsed.detail != QStringLiteral("keine Begruendung"))
        std::abort();
    // Whatever the body, the detail is never longer than the body's own text allows.
    if (parsed.detail.size() > std::max<qsizetype>(201, body.size()))
        std::abort();
    return 0;
}
