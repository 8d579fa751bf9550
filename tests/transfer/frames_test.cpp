// The pieces under the protocols: check values, ZMODEM's escaping and framing read back through the
// decoder (also cut into single bytes), and the start detector.
#include "transfer/crc.h"
#include "transfer/zmodem_detect.h"
#include "transfer/zmodem_frames.h"

#include <gtest/gtest.h>

using namespace transfer;
using namespace transfer::zmodem;

namespace {

TEST(Crc, KnownCheckValues) {
    EXPECT_EQ(Crc16("123456789"), 0x31C3); // CRC-16/XMODEM
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
}

// The result is 260 bytes long: all 256 values plus the four of the telnet pairs. The 260 in the
// ZEOF header below matches that length.
std::string EveryByte() {
    std::string bytes;
    for (int value = 0; value < 256; ++value)
        bytes.push_back(static_cast<char>(value));
    bytes += "@\r@\x8d"; // telnet's escape before CR
    return bytes;
}

// Feeds bytes through a decoder and collects what it reports.
struct Reading {
    std::vector<Decoder::Event> events;
    std::vector<std::string> data;
    std::vector<Header> headers;
};

// The decoder is the caller's, so its state carries over from whatever was fed or set before the
// call. With expectData, each good header is taken to be followed by data subpackets.
Reading Read(Decoder& decoder, const std::string& bytes, bool expectData = false) {
    Reading reading;
    for (char c : bytes) {
        const Decoder::Event event = decoder.Feed(static_cast<uint8_t>(c));
        if (event == Decoder::Event::None) continue;
        reading.events.push_back(event);
        if (event == Decoder::Event::Header) {
            reading.headers.push_back(decoder.LastHeader());
            // This has to happen before the next byte is fed, because that byte is already the
            // first of the subpacket.
            if (expectData) decoder.ExpectData();
        }
        if (event == Decoder::Event::Subpacket) reading.data.push_back(decoder.Data());
    }
    return reading;
}

TEST(ZmodemFrames, EveryByteSurvivesEachHeaderFormAndEscaping) {
    for (bool crc32 : {false, true}) {
        for (bool escapeControl : {false, true}) {
            SCOPED_TRACE(testing::Message() << "crc32 " << crc32 << " escapeControl " << escapeControl);
            Escaper escaper(escapeControl);
            std::string line;
            AppendBinaryHeader(line, Header::At(ZDATA, 0x12345678), crc32, escaper);
            AppendSubpacket(line, EveryByte(), ZCRCG, crc32, escaper);
            // An empty subpacket must still be reported as one. ZCRCG above says more data
            // follows; ZCRCE ends the frame, so the decoder looks for a header again and finds the
            // ZEOF one.
            AppendSubpacket(line, "", ZCRCE, crc32, escaper);
            if (escapeControl) {
                for (size_t i = 0; i < line.size(); ++i) {
                    const auto byte = static_cast<uint8_t>(line[i]);
                    // The mask picks 0x00-0x1F and 0x80-0x9F: 0x0D and 0x8D both give 0 and must
                    // not appear raw. 0x18 is exempt because it is ZDLE, the byte that introduces
                    // each escape.
                    EXPECT_FALSE((byte & 0x60) == 0 && byte != 0x18) << "raw control byte at " << i;
                }
            }
            for (char c : line) {
                const auto byte = static_cast<uint8_t>(c);
                // Dropping the top bit also catches 0x91 and 0x93. This must hold with
                // escapeControl off too, since software flow control would swallow these bytes.
                EXPECT_TRUE((byte & 0x7F) != 0x11 && (byte & 0x7F) != 0x13) << "raw XON/XOFF";
            }
            // Added only after the raw byte checks, because a hex header ends in an unescaped CR
            // that would fail them.
            line += HexHeader(Header::At(ZEOF, 260));
            Decoder decoder;
            const Reading reading = Read(decoder, line, true);
            ASSERT_EQ(reading.headers.size(), 2u);
            EXPECT_EQ(reading.headers[0].type, ZDATA);
            // Four different bytes, so a position read in the wrong byte order shows.
            EXPECT_EQ(reading.headers[0].Position(), 0x12345678u);
            EXPECT_EQ(reading.headers[1].type, ZEOF);
            EXPECT_EQ(reading.headers[1].Position(), 260u);
            ASSERT_EQ(reading.data.size(), 2u);
            EXPECT_EQ(reading.data[0], EveryByte());
            EXPECT_EQ(reading.data[1], "");
        }
    }
}

TEST(ZmodemFrames, DamageIsReportedNotDelivered) {
    Escaper escaper;
    std::string line;
    AppendBinaryHeader(line, Header::At(ZDATA, 0), true, escaper);
    const size_t dataStart = line.size();
    AppendSubpacket(line, "hello world", ZCRCW, true, escaper);
    struct Case {
        const char* title;
        // Index into the undamaged line. Three bytes of pad, ZDLE and format precede the type at
        // 3, and the position follows it; dataStart + 2 is the first l of hello.
        size_t at;
    } cases[] = {
        {"header type", 3}, {"header position", 5}, {"data", dataStart + 2}, {"crc", line.size() - 3}};
    for (const Case& c : cases) {
        std::string damaged = line;
        // Flips the lowest bit of one byte: the l (0x6C) becomes m (0x6D), so the text would read
        // "hemlo world".
        damaged[c.at] = static_cast<char>(damaged[c.at] ^ 0x01);
        Decoder decoder;
        const Reading reading = Read(decoder, damaged, true);
        // Fails only when the intact text arrives under a header at position 0, as if nothing had
        // been damaged.
        EXPECT_TRUE(reading.data.empty() || reading.data[0] != "hello world" || reading.headers.empty() ||
                    reading.headers[0].Position() != 0)
            << c.title;
        EXPECT_FALSE(reading.events.empty()) << c.title;
        // EXPECT_FALSE does not stop the test, and back() on an empty vector is undefined.
        if (!reading.events.empty()) {
            const Decoder::Event last = reading.events.back();
            EXPECT_TRUE(last == Decoder::Event::BadHeader || last == Decoder::Event::BadSubpacket) << c.title;
        }
    }
}

TEST(ZmodemFrames, FiveCansAbortAnywhere) {
    Decoder hunting;
    EXPECT_EQ(Read(hunting, "abc\x18\x18\x18\x18\x18").events, std::vector{Decoder::Event::Cancelled});
    Decoder reading;
    // Inside data 0x18 normally starts an escape, so the run of five has to be recognised there as
    // well as between frames. Comparing the whole event list also shows that the text before it
    // reported nothing.
    reading.ExpectData();
    EXPECT_EQ(Read(reading, "data\x18\x18\x18\x18\x18").events, std::vector{Decoder::Event::Cancelled});
}

TEST(ZmodemDetector, FindsHeadersAndHidesThemEvenWhenSplit) {
    struct Case {
        const char* title;
        std::vector<std::string> blocks;
        std::string shown;
        ZmodemDetector::Found found;
        std::string header;
    } cases[] = {
        {"sz starts",
         {"rz\r**\x18"
          "B00000000000000\r\x8a\x11"},
         "rz\r",
         ZmodemDetector::Found::SenderStarted,
         "**\x18"
         "B00000000000000\r\x8a\x11"},
        {"rz waits",
         {"$ rz\r\n", "**\x18"
                      "B0100000023be50\r\x8a"},
         "$ rz\r\n",
         ZmodemDetector::Found::ReceiverWaiting,
         "**\x18"
         "B0100000023be50\r\x8a"},
        {"cut in the middle",
         {"ok *", "*\x18", "B0", "0rest"},
         "ok ",
         ZmodemDetector::Found::SenderStarted,
         "**\x18"
         "B00rest"},
        {"stars are text", {"a ** b *", "x"}, "a ** b *x", ZmodemDetector::Found::Nothing, ""},
        {"another frame type",
         {"**\x18"
          "B04"},
         "**\x18"
         "B04",
         ZmodemDetector::Found::Nothing,
         ""},
    };
    for (const Case& c : cases) {
        ZmodemDetector detector;
        std::string shown;
        ZmodemDetector::Result last;
        for (const std::string& block : c.blocks) {
            last = detector.Feed(block);
            shown += last.show;
            // Stops at the find so that last keeps the result carrying the header.
            if (last.found != ZmodemDetector::Found::Nothing) break;
        }
        EXPECT_EQ(shown, c.shown) << c.title;
        EXPECT_EQ(last.found, c.found) << c.title;
        EXPECT_EQ(last.header, c.header) << c.title;
        // When nothing was found, no bytes may stay held back, or the terminal would never show
        // them. In "a ** b *" the last star may wait for the next block, but the x must release
        // it.
        EXPECT_FALSE(detector.Holding() && c.found == ZmodemDetector::Found::Nothing) << c.title;
    }
}

} // namespace
