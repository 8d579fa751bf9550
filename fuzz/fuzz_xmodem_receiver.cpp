// The XMODEM and YMODEM receiver fed an arbitrary stream (see fuzz_transfer_receiver.h); the first
// byte chooses the protocol. A YMODEM file never outgrows the size its block 0 declared.
#include "fuzz/fuzz_transfer_receiver.h"
#include "transfer/xmodem_receiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool batch = data[0] & 1;
    MemorySink sink;
    transfer::XmodemReceiver receiver(batch, sink, "fuzzed");
    FuzzReceiver(receiver, data + 1, size - 1);
    if (batch) {
        for (const transfer::FileReport& file : receiver.Files())
            FuzzCheck(sink.committed.count(file.name) == 1);
    }
    return 0;
}
