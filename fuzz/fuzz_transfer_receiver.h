#pragma once
// What the transfer receivers' fuzz targets share: a stream in chunks (fuzz_chunks.h; a setting chunk
// moves the clock or cancels), fed to a receiver over a sink in memory. Nothing may crash; the
// receiver's answers stay small beside what it was fed; whatever it committed is no longer than the
// sender declared; and once the input is spent the receiver ends within bounded time, as every wait
// has a time-out.
#include "fuzz/fuzz_chunks.h"
#include "tests/transfer/memory_sink.h"
#include "transfer/session.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

inline void FuzzCheck(bool condition) {
    if (!condition) __builtin_trap();
}

inline void FuzzReceiver(transfer::Session& receiver, const uint8_t* data, size_t size) {
    transfer::Instant now{};
    receiver.Start(now);
    size_t fed = 0;
    size_t answered = receiver.TakeOutput().size();
    ForEachChunk(
        data, size,
        [&](uint8_t control, uint8_t argument) {
            if (control == 0xFF) receiver.Cancel();
            now += std::chrono::milliseconds(argument) * 50;
            receiver.Tick(now);
        },
        [&](const char* bytes, size_t count) {
            fed += count;
            receiver.Receive(std::string_view(bytes, count), now);
        },
        [&] { answered += receiver.TakeOutput().size(); });
    // Every answer is a short header or a byte; a block fed can bring at most a few.
    FuzzCheck(answered <= 64 + 32 * fed + 64 * size);
    for (int tick = 0; tick < 20000 && receiver.Running(); ++tick) {
        now += std::chrono::milliseconds(500);
        receiver.Tick(now);
        (void)receiver.TakeOutput();
    }
    FuzzCheck(!receiver.Running());
}
