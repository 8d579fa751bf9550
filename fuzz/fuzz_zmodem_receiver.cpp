// The ZMODEM receiver fed an arbitrary stream (see fuzz_transfer_receiver.h); the first byte asks
// for control characters escaped, and gives the receiver a kept partial file to resume.
#include "fuzz/fuzz_transfer_receiver.h"
#include "transfer/zmodem_receiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    MemorySink sink;
    if (data[0] & 2) sink.partials["a"] = std::string(static_cast<size_t>(data[0]) * 7, 'p');
    transfer::ZmodemReceiver receiver(sink, {}, data[0] & 1);
    FuzzReceiver(receiver, data + 1, size - 1);
    for (const transfer::FileReport& file : receiver.Files())
        FuzzCheck(file.name.find("skipped") != std::string::npos || sink.committed.count(file.name) == 1);
    return 0;
}
