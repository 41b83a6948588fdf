// The event parser never crashes, and cutting the same stream into different chunks gives the
// same events: the first input byte picks the cut points.
#include "recording/sse_parser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned step = 1 + data[0] % 17;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    mebrix::recording::SseParser whole;
    const QStringList expected = whole.add(text);

    mebrix::recording::SseParser pieces;
    QStringList events;
    for (qsizetype at = 0; at < text.size(); at += step)
        events += pieces.add(text.mid(at, step));
    if (events != expected)
        std::abort();
    for (const QString& event : events) {
        if (event.contains(u'\r'))
            std::abort();
    }
    return 0;
}
