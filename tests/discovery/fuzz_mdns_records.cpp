// Any bytes as an mDNS message: the parser must neither crash nor read outside the message, and the
// record collection must accept whatever it returns.
#include "discovery/mdns_codec.h"
#include "discovery/mdns_record_collection.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mebrix::discovery;
    // No copy: the fuzzer's buffer ends exactly at `size`, so ASan sees any read past the end.
    const QByteArray message = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<DnsRecord> records = mdns::parseRecords(message);
    MdnsRecordCollection collection;
    collection.add(records);
    collection.add(records);
    return 0;
}
