// Answers split at arbitrary points: the parser must never crash, and the same bytes in one piece
// or in two must give the same head and body.
#include "transport/http_response_parser.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct Outcome {
    bool failed = false;
    bool complete = false;
    int status = 0;
    QByteArray body;
};

Outcome parse(const QByteArray& bytes, qsizetype split)
{
    mebrix::transport::HttpResponseParser parser;
    Outcome out;
    parser.feed(bytes.left(split));
    out.body += parser.takeBody();
    parser.feed(bytes.mid(split));
    out.body += parser.takeBody();
    parser.finish();
    out.body += parser.takeBody();
    out.failed = parser.failed();
    out.complete = parser.messageComplete();
    out.status = parser.headComplete() ? parser.head().status : 0;
    (void)parser.head().contentLength();
    (void)parser.takeLeftover();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype split = bytes.isEmpty() ? 0 : data[0] % (bytes.size() + 1);
    const Outcome whole = parse(bytes, bytes.size());
    const Outcome pieces = parse(bytes, split);
    if (whole.failed != pieces.failed || whole.complete != pieces.complete || whole.status != pieces.status)
        std::abort();
    if (!whole.failed && whole.body != pieces.body)
        std::abort();
    return 0;
}
