// The event parser never crashes, and cutting the same stream into different chunks gives the
// same events: the first input byte picks the cut points. The parser runs with small caps so that
// inputs of a few kilobytes reach them; no event ever exceeds its cap or carries a line end.
#include "recording/sse_parser.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr qsizetype kLine = 256;
constexpr qsizetype kEvent = 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned step = 1 + data[0] % 17;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    mebrix::recording::SseParser whole(kLine, kEvent);
    const QStringList expected = whole.add(text);

    mebrix::recording::SseParser pieces(kLine, kEvent);
    QStringList events;
    for (qsizetype at = 0; at < text.size(); at += step)
        events += pieces.add(text.mid(at, step));
    if (events != expected)
        std::abort();
    for (const QString& event : events) {
        if (event.contains(u'\r') || event.size() > kEvent)
            std::abort();
    }
    return 0;
}
