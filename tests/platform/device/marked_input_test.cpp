#include "platform/device/byte_queue.h"
#include "platform/device/marked_input.h"
#include "platform/device/serial_device.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

struct Decoded {
    std::string data;
    uint32_t errors = 0;
};

// Decodes the input in the given pieces, as successive reads deliver it.
Decoded DecodeInPieces(const std::string& input, size_t piece, const MarkedInputOptions& options) {
    MarkedInputDecoder decoder;
    Decoded result;
    for (size_t offset = 0; offset < input.size(); offset += piece) {
        const std::string part = input.substr(offset, piece);
        result.errors |= decoder.Decode(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(part.data()), part.size()), options,
            result.data);
    }
    return result;
}

} // namespace

TEST(MarkedInput, DecodingTable) {
    MarkedInputOptions plain;
    MarkedInputOptions parity;
    parity.parityEnabled = true;
    MarkedInputOptions replace = parity;
    replace.replaceErrors = true;
    replace.errorChar = '?';
    MarkedInputOptions noNull;
    noNull.discardNull = true;
    struct Row {
        const char* title;
        std::string input;
        MarkedInputOptions options;
        std::string data;
        uint32_t errors;
    };
    const Row rows[] = {
        {"plain data", "abc", plain, "abc", 0},
        {"FF FF is a literal FF", Bytes({'a', 0xFF, 0xFF, 'b'}), plain, Bytes({'a', 0xFF, 'b'}), 0},
        {"two literal FFs", Bytes({0xFF, 0xFF, 0xFF, 0xFF}), plain, Bytes({0xFF, 0xFF}), 0},
        {"marked byte without parity is a framing error", Bytes({0xFF, 0, 'x'}), plain, "x", CE_FRAME},
        {"marked byte with parity is a parity error", Bytes({0xFF, 0, 'x'}), parity, "x", CE_RXPARITY},
        {"marked byte replaced", Bytes({'a', 0xFF, 0, 'x', 'b'}), replace, "a?b", CE_RXPARITY},
        {"marked FF byte", Bytes({0xFF, 0, 0xFF}), parity, Bytes({0xFF}), CE_RXPARITY},
        {"break", Bytes({'a', 0xFF, 0, 0, 'b'}), plain, "ab", CE_BREAK},
        {"break is not replaced", Bytes({0xFF, 0, 0}), replace, "", CE_BREAK},
        {"NUL kept", Bytes({'a', 0, 'b'}), plain, Bytes({'a', 0, 'b'}), 0},
        {"NUL discarded", Bytes({'a', 0, 'b'}), noNull, "ab", 0},
        {"stray marker passes both bytes", Bytes({0xFF, 'z'}), plain, Bytes({0xFF, 'z'}), 0},
    };
    for (const Row& row : rows) {
        for (size_t piece : {row.input.size() + 1, size_t{1}, size_t{2}}) {
            const Decoded decoded = DecodeInPieces(row.input, piece, row.options);
            EXPECT_EQ(decoded.data, row.data) << row.title << ", pieces of " << piece;
            EXPECT_EQ(decoded.errors, row.errors) << row.title << ", pieces of " << piece;
        }
    }
}

// Runs between markers are appended whole; the result must not depend on where reads cut the stream,
// with markers, NULs and literal FFs dense enough that runs are short and cuts land inside markers.
TEST(MarkedInput, LongStreamDecodesTheSameInAnyPieces) {
    std::string input;
    uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        const uint32_t pick = (state >> 16) % 16;
        if (pick == 0)
            input += Bytes({0xFF, 0xFF});
        else if (pick == 1)
            input += Bytes({0xFF, 0, static_cast<int>((state >> 8) & 0xFF)});
        else if (pick == 2)
            input += Bytes({0xFF, 0, 0});
        else if (pick == 3)
            input.push_back('\0');
        else
            input.push_back(static_cast<char>((state >> 8) & 0x7F));
    }
    MarkedInputOptions options;
    options.parityEnabled = true;
    options.discardNull = true;
    for (bool replace : {false, true}) {
        options.replaceErrors = replace;
        options.errorChar = '?';
        const Decoded reference = DecodeInPieces(input, 1, options);
        for (size_t piece : {size_t{2}, size_t{3}, size_t{7}, size_t{4096}, input.size()}) {
            const Decoded decoded = DecodeInPieces(input, piece, options);
            EXPECT_TRUE(decoded.data == reference.data) << "pieces of " << piece << ", replace " << replace;
            EXPECT_EQ(decoded.errors, reference.errors) << "pieces of " << piece;
        }
        EXPECT_EQ(reference.errors, uint32_t{CE_RXPARITY | CE_BREAK});
        EXPECT_EQ(reference.data.find('\0'), std::string::npos);
    }
}

TEST(MarkedInput, AppendWithoutNulKeepsEverythingElse) {
    const std::pair<std::string, std::string> rows[] = {
        {"", ""},
        {"abc", "abc"},
        {Bytes({0, 0, 0}), ""},
        {Bytes({0, 'a', 0xFF, 0, 0, 'b', 0}), Bytes({'a', 0xFF, 'b'})},
    };
    for (const auto& [input, expected] : rows) {
        std::string output = "x";
        AppendWithoutNul(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(input.data()), input.size()), output);
        EXPECT_EQ(output, "x" + expected);
    }
}

TEST(MarkedInput, ResetForgetsAHalfMarker) {
    MarkedInputDecoder decoder;
    std::string data;
    const uint8_t marker[] = {0xFF, 0x00};
    decoder.Decode(marker, {}, data);
    decoder.Reset();
    const uint8_t next[] = {'a'};
    EXPECT_EQ(decoder.Decode(next, {}, data), 0u);
    EXPECT_EQ(data, "a");
}

TEST(ByteQueue, KeepsOrderAcrossTheWrapAndNeverDropsOnResize) {
    ByteQueue queue(4);
    const uint8_t first[] = {1, 2, 3};
    EXPECT_EQ(queue.Push(first), 3u);
    uint8_t out[8] = {};
    EXPECT_EQ(queue.Pop(std::span<uint8_t>(out, 2)), 2u);
    const uint8_t second[] = {4, 5, 6, 7};
    EXPECT_EQ(queue.Push(second), 3u); // one does not fit
    EXPECT_EQ(queue.space(), 0u);
    queue.Resize(2); // never below what is queued
    EXPECT_EQ(queue.capacity(), 4u);
    EXPECT_EQ(queue.Pop(out), 4u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{3, 4, 5, 6}));
    EXPECT_TRUE(queue.empty());
}
