/*
 * Checks the telnet layer as a pure byte transformer, with no socket: bytes go into Feed, and the
 * data, replies and COM port messages it collects in a TelnetInput are compared as hex. Tests call
 * Start first, since which replies are due depends on what the opening already requested. Input is
 * often cut into pieces, because a codec that keeps its parsing state between calls must give the
 * same result wherever the reads split. The remaining tests cover encoding and input that tries to
 * grow without limit.
 */
#include "platform/network/telnet_codec.h"
#include "tests/support/byte_strings.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::telnet;
using testsupport::Bytes;

namespace platform {
// Has to stand in namespace platform, where argument-dependent lookup lets GoogleTest find it;
// elsewhere a failed comparison would print the message as raw bytes.
void PrintTo(const ComPortMessage& message, std::ostream* out) {
    *out << "{" << int{message.command} << ", " << message.value << ", \"" << message.text << "\", "
         << message.wellFormed << "}";
}
} // namespace platform

namespace {

// The span borrows the string's memory. A temporary such as View(Bytes(...)) lives until the end
// of the full expression, long enough for the call it is passed to but not for storing the span.
std::span<const uint8_t> View(const std::string& bytes) {
    return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

// Feeds the input in pieces of the given size, as successive reads deliver it.
TelnetInput FeedInPieces(TelnetCodec& codec, const std::string& input, size_t piece) {
    // One result gathers the output of all the calls, so a command cut in two still shows up as
    // one reply or message. The piece size must not be 0, or the loop would not advance.
    TelnetInput result;
    for (size_t offset = 0; offset < input.size(); offset += piece)
        codec.Feed(View(input.substr(offset, piece)), result);
    return result;
}

std::string Hex(const std::string& bytes) {
    std::string text;
    char cell[4];
    for (unsigned char byte : bytes) {
        // The loop variable is unsigned, so FF prints as "ff" and not sign-extended; the four
        // chars hold two digits, a space and the terminator.
        std::snprintf(cell, sizeof cell, "%02x ", byte);
        text += cell;
    }
    return text;
}

// What ser2net 4.3 sends on connect.
const std::string kSer2netGreeting =
    Bytes({IAC, WILL, 3, IAC, DO, 3, IAC, WILL, 1, IAC, DONT, 1, IAC, DO, 0, IAC, WILL, 0, IAC, DO, 44});

} // namespace

// Option 44 is offered with WILL but not requested with DO, and it stays Pending until the peer
// answers.
TEST(TelnetCodec, OpeningOffersComPortAndNeverAsksForIt) {
    TelnetCodec codec;
    EXPECT_EQ(Hex(codec.Start()), Hex(Bytes({IAC, WILL, 0, IAC, WILL, 44, IAC, DO, 0, IAC, DO, 3})));
    EXPECT_EQ(codec.ComPort(), TelnetCodec::OptionState::Pending);
}

TEST(TelnetCodec, AnswersSer2netsGreetingOnceWhateverTheCuts) {
    // The greeting is seven commands of three bytes. Pieces of 1, 2 and 5 cut inside commands, at
    // different places; the last size delivers all 21 bytes at once.
    for (size_t piece : {size_t{1}, size_t{2}, size_t{5}, kSer2netGreeting.size()}) {
        TelnetCodec codec;
        codec.Start();
        const TelnetInput input = FeedInPieces(codec, kSer2netGreeting, piece);
        // WILL SGA was asked for; DO SGA is new and taken; WILL ECHO refused; DONT ECHO, DO/WILL BINARY
        // and DO 44 answer our own requests and need nothing back.
        EXPECT_EQ(Hex(input.reply), Hex(Bytes({IAC, WILL, 3, IAC, DONT, 1}))) << "piece " << piece;
        EXPECT_TRUE(input.data.empty());
        EXPECT_EQ(codec.ComPort(), TelnetCodec::OptionState::Accepted);
    }
}

TEST(TelnetCodec, ServerThatRefusesTheOptionIsSeen) {
    TelnetCodec codec;
    codec.Start();
    TelnetInput input;
    codec.Feed(View(Bytes({IAC, DONT, 44})), input);
    EXPECT_EQ(codec.ComPort(), TelnetCodec::OptionState::Refused);
    // DONT 44 answers our own WILL 44, so replying to it would start a needless exchange.
    EXPECT_TRUE(input.reply.empty());
}

TEST(TelnetCodec, ReceivedDataTable) {
    struct Row {
        const char* title;
        std::string input;
        std::string data;
        std::vector<ComPortMessage> messages;
    };
    // Messages from the server carry codes 100 above the command number expected here: 101 becomes
    // 1, 107 becomes 7. Values are big-endian, so 0, 1, C2, 0 is 65536 + 194 * 256 = 115200.
    const Row rows[] = {
        {"plain data", "hello", "hello", {}},
        {"doubled IAC is one FF", Bytes({'a', IAC, IAC, 'b'}), Bytes({'a', 0xFF, 'b'}), {}},
        {"NUL and CR NUL kept in binary", Bytes({0, '\r', 0, 'x'}), Bytes({0, '\r', 0, 'x'}), {}},
        {"NOP and GA carry nothing", Bytes({'a', IAC, 241, IAC, 249, 'b'}), "ab", {}},
        {"baud answer", Bytes({IAC, SB, 44, 101, 0, 1, 0xC2, 0, IAC, SE}), "", {{1, 115200, "", true}}},
        {"IAC inside a value is doubled",
         Bytes({IAC, SB, 44, 101, 0, 0, 0, IAC, IAC, IAC, SE}),
         "",
         {{1, 255, "", true}}},
        {"modem state between data",
         Bytes({'x', IAC, SB, 44, 107, 0x30, IAC, SE, 'y'}),
         "xy",
         {{7, 0x30, "", true}}},
        {"signature", Bytes({IAC, SB, 44, 100, 's', '2', 'n', IAC, SE}), "", {{0, 0, "s2n", true}}},
        {"suspend has no value", Bytes({IAC, SB, 44, 108, IAC, SE}), "", {{8, 0, "", true}}},
        {"short baud answer is malformed", Bytes({IAC, SB, 44, 101, 0, 1, IAC, SE}), "", {{1, 0, "", false}}},
        {"client codes from the server ignored", Bytes({IAC, SB, 44, 1, 0, 0, 0, 1, IAC, SE}), "", {}},
        {"other options' subnegotiations ignored", Bytes({IAC, SB, 24, 1, IAC, SE, 'z'}), "z", {}},
        {"IAC command ends an unterminated SB",
         Bytes({IAC, SB, 44, 105, 8, IAC, 241, 'q'}),
         "q",
         {{5, 8, "", true}}},
    };
    for (const Row& row : rows) {
        for (size_t piece : {size_t{1}, size_t{3}, row.input.size()}) {
            TelnetCodec codec;
            codec.Start();
            TelnetInput warmup;
            // The greeting settles binary mode in both directions and accepts option 44, which the
            // NUL rows and the message rows rely on. Its replies go to a separate result so they
            // do not mix with the row's.
            codec.Feed(View(kSer2netGreeting), warmup);
            const TelnetInput input = FeedInPieces(codec, row.input, piece);
            EXPECT_EQ(Hex(input.data), Hex(row.data)) << row.title << ", piece " << piece;
            EXPECT_EQ(input.messages, row.messages) << row.title << ", piece " << piece;
        }
    }
}

TEST(TelnetCodec, WithoutBinaryTheServersCrNulIsPadding) {
    TelnetCodec codec;
    codec.Start();
    TelnetInput input;
    // The server refuses binary in both directions, which turns on the CR NUL rule for receiving
    // and for sending.
    codec.Feed(View(Bytes({IAC, WONT, 0, IAC, DONT, 0})), input);
    codec.Feed(View(Bytes({'a', '\r', 0, 'b', '\r'})), input);
    // The CR that ended the previous call is still remembered: the first 0 is its padding and is
    // dropped, the second 0 is data.
    codec.Feed(View(Bytes({0, 0, '\r', '\n'})), input);
    EXPECT_EQ(Hex(input.data), Hex(Bytes({'a', '\r', 'b', '\r', 0, '\r', '\n'})));
    std::string out;
    codec.EncodeData(View(Bytes({'x', '\r', IAC, '\r'})), out);
    EXPECT_EQ(Hex(out), Hex(Bytes({'x', '\r', 0, IAC, IAC, '\r', 0})));
}

TEST(TelnetCodec, EncodesDataAndCommandsWithIacDoubled) {
    TelnetCodec codec;
    codec.Start();
    std::string out;
    // Binary has been requested but not answered here, and the CR goes out without a NUL, unlike
    // after the refusal in the test above.
    codec.EncodeData(View(Bytes({IAC, 0, '\r', IAC, IAC, 'a'})), out);
    EXPECT_EQ(Hex(out), Hex(Bytes({IAC, IAC, 0, '\r', IAC, IAC, IAC, IAC, 'a'})));
    out.clear();
    const uint8_t baud[] = {0, 0, 0, 0xFF};
    TelnetCodec::EncodeCommand(1, baud, out);
    EXPECT_EQ(Hex(out), Hex(Bytes({IAC, SB, 44, 1, 0, 0, 0, IAC, IAC, IAC, SE})));
}

TEST(TelnetCodec, HostileInputStaysBounded) {
    TelnetCodec codec;
    codec.Start();
    TelnetInput input;
    // A subnegotiation that never ends, then one far too long: both dropped, data after them kept.
    std::string endless = Bytes({IAC, SB, 44, 101});
    endless.append(100000, 'x');
    codec.Feed(View(endless), input);
    codec.Feed(View(Bytes({IAC, SE, 'k'})), input);
    EXPECT_EQ(input.data, "k");
    EXPECT_TRUE(input.messages.empty());
    EXPECT_EQ(codec.OversizedSubnegotiations(), 1u);
    // Asking again and again for an option we do not do is refused once.
    std::string flood;
    for (int i = 0; i < 10000; ++i)
        flood += Bytes({IAC, DO, 24, IAC, WILL, 1});
    // 60000 bytes of repeated requests yield six bytes of reply, so a peer cannot make the reply
    // grow by asking again.
    TelnetInput flooded;
    codec.Feed(View(flood), flooded);
    EXPECT_EQ(Hex(flooded.reply), Hex(Bytes({IAC, WONT, 24, IAC, DONT, 1})));
}
