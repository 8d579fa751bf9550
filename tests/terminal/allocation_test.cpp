// The per-byte path of the decoders allocates nothing once warm: printable text, control bytes and
// short sequences reuse the storage of Data and Params. This binary replaces the global allocator
// with a counting one, so it stays apart from the other terminal tests.

#include "terminal/escape_codes.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <string>

namespace {
std::atomic<long> Allocations{0};
} // namespace

// g++ 12 takes the replaced operators' malloc/free pairing for a mismatch once sanitizers inline them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t Size) {
    ++Allocations;
    if (void* Block = std::malloc(Size == 0 ? 1 : Size)) return Block;
    throw std::bad_alloc();
}
void operator delete(void* Block) noexcept {
    std::free(Block);
}
void operator delete(void* Block, std::size_t) noexcept {
    std::free(Block);
}

namespace {

const std::string ESC(1, '\x1b');

// Text, controls and the sequences a busy console sends, the owner clearing Params as it goes.
const std::string Traffic = "login: admin\r\n\tstatus OK\x07\b" + ESC + "[12;40H" + ESC + "[2J" + ESC +
                            "[1;4;7m" + ESC + "[K" + ESC + "[?1h" + ESC + "7" + ESC + "8" + ESC + "#8" + ESC +
                            "OA" + ESC + "[6n" + ESC + "[?1;2c" + ESC + "[5;;7H" + ESC + "[5=x" + "\xe9\xff" +
                            ESC + "Q";
const std::string Vt52Traffic = "text\r\n" + ESC + "Y,?" + ESC + "A" + ESC + "/Z" + ESC + "/X" + ESC + "J";

long AllocationsWhileFeeding(TEscapeCodes& Decoder, const std::string& Bytes, int Rounds) {
    const long Before = Allocations.load();
    for (int Round = 0; Round < Rounds; ++Round)
        for (char Ch : Bytes)
            if (Decoder.ProcessChar(Ch) == erCode) Decoder.Params.clear();
    return Allocations.load() - Before;
}

TEST(DecoderAllocationTest, Vt100WarmPathAllocatesNothing) {
    TEscapeCodesVT100 Decoder;
    // The counter sees the parameter list grow while the decoder warms up.
    ASSERT_GT(AllocationsWhileFeeding(Decoder, Traffic, 1), 0);
    EXPECT_EQ(AllocationsWhileFeeding(Decoder, Traffic, 100), 0);
}

TEST(DecoderAllocationTest, Vt52WarmPathAllocatesNothing) {
    TEscapeCodesVT52 Decoder;
    ASSERT_GT(AllocationsWhileFeeding(Decoder, Vt52Traffic, 1), 0);
    EXPECT_EQ(AllocationsWhileFeeding(Decoder, Vt52Traffic, 100), 0);
}

TEST(DecoderAllocationTest, SequenceCutAtItsLimitAllocatesNothing) {
    TEscapeCodesVT100 Decoder;
    const std::string Endless = ESC + "[" + std::string(1000, '1');
    AllocationsWhileFeeding(Decoder, Endless, 1);
    EXPECT_EQ(AllocationsWhileFeeding(Decoder, Endless, 10), 0);
}

} // namespace
