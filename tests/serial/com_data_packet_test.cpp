/*
 * Checks how TComDataPacket cuts a byte stream into packets. Bytes go in through AddData or a
 * linked port; what comes out through OnPacket and OnDiscard is compared as one ordered list,
 * together with what stays in Buffer. A table of rule sets fed block by block does the bulk of the
 * work, and the later tests cover rule changes on a half-filled buffer, handlers that throw, a
 * long run of one-byte packets and the link to a TComPort. The last test sends the first table
 * row's bytes through a pseudo-terminal.
 */
#include "serial/com_data_packet.h"
#include "serial/com_port.h"
#include "tests/serial/event_fixture.h"
#include "tests/support/pty_pair.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// What the framer reported, in order: "packet ab", "discard xx".
class FramerLog {
  public:
    // Both handlers write to one vector, so the order between packets and discards is kept. They
    // hold a pointer to this log, which must therefore outlive any reporting by the packet.
    void Attach(TComDataPacket& packet) {
        packet.OnPacket = [this](platform::TObject*, const std::string& str) {
            entries.push_back("packet " + str);
        };
        packet.OnDiscard = [this](platform::TObject*, const std::string& str) {
            entries.push_back("discard " + str);
        };
    }
    std::vector<std::string> entries;
};

// One table row: each element of blocks is one AddData call, reported is the complete sequence
// expected after the last of them, and buffered is what must still be waiting then.
struct FramerCase {
    const char* title;
    std::function<void(TComDataPacket&)> configure;
    std::vector<std::string> blocks;
    std::vector<std::string> reported;
    std::string buffered;
};

TEST(ComDataPacket, CutsPacketsAsConfigured) {
    auto markers = [](TComDataPacket& p) {
        p.SetStartString("<");
        p.SetStopString(">");
    };
    // A custom stop rule: the first byte of a packet is its length.
    auto lengthPrefixed = [](TComDataPacket& p) {
        // The answer is a byte count from the front of the buffer, and leaving pos alone means the
        // packet is incomplete. "\x03ab" has 3 of its 4 bytes, so it waits for the "c" of the next
        // block. The unsigned cast keeps length bytes from 0x80 up from turning negative.
        p.OnCustomStop = [](platform::TObject*, const std::string& str, int32_t& pos) {
            if (!str.empty() && str.size() >= 1u + static_cast<unsigned char>(str[0]))
                pos = 1 + static_cast<unsigned char>(str[0]);
        };
    };
    const FramerCase cases[] = {
        {"start and stop strings, a packet across two blocks",
         markers,
         {"xx<ab>yy<c", "d>"},
         {"discard xx", "packet ab", "discard yy", "packet cd"},
         ""},
        {"start and stop strings kept",
         [&](TComDataPacket& p) {
             markers(p);
             p.SetIncludeStrings(true);
         },
         {"xx<ab>yy<c", "d>"},
         {"discard xx", "packet <ab>", "discard yy", "packet <cd>"},
         ""},
        {"no stop rule: every block is a packet as it is, even with a start string",
         [](TComDataPacket& p) { p.SetStartString("<"); },
         {"ab<c", "d>"},
         {"packet ab<c", "packet d>"},
         ""},
        {"fixed size",
         [](TComDataPacket& p) { p.SetSize(4); },
         {"abcdefghij"},
         {"packet abcd", "packet efgh"},
         "ij"},
        {"size before stop string: the stop string inside stays",
         [](TComDataPacket& p) {
             // Four bytes are present, so the size rule cuts "ab;c" although a stop string lies at
             // index 2. The remaining "def" is too short for the size and has no stop string, so
             // it waits.
             p.SetSize(4);
             p.SetStopString(";");
         },
         {"ab;cdef"},
         {"packet ab;c"},
         "def"},
        {"size not reached: the stop string ends the packet",
         [](TComDataPacket& p) {
             // Three bytes are fewer than four, so the ';' at index 2 decides, and it is dropped
             // from the packet.
             p.SetSize(4);
             p.SetStopString(";");
         },
         {"ab;"},
         {"packet ab"},
         ""},
        {"a size packet keeps a stop string that is not its first occurrence",
         [](TComDataPacket& p) {
             // The fourth byte is a ';' too, but the first one is at index 1, so the end of the
             // packet is not taken for its stop string and stays.
             p.SetSize(4);
             p.SetStopString(";");
         },
         {"a;b;"},
         {"packet a;b;"},
         ""},
        {"case-insensitive start",
         [](TComDataPacket& p) {
             p.SetCaseInsensitive(true);
             p.SetStartString("AT");
             p.SetStopString("\r");
         },
         {"xxat1\r"},
         {"discard xx", "packet 1"},
         ""},
        {"case-sensitive start is not found in lower case",
         [](TComDataPacket& p) {
             // Without a match nothing is discarded either: the six bytes wait, since a start
             // string may still follow.
             p.SetStartString("AT");
             p.SetStopString("\r");
         },
         {"xxat1\r"},
         {},
         "xxat1\r"},
        {"start and stop strings split across blocks",
         [](TComDataPacket& p) {
             // No single block holds a whole marker; only the joined buffer "x<<ab>>" does, so a
             // search limited to the newest block would miss both.
             p.SetStartString("<<");
             p.SetStopString(">>");
         },
         {"x<", "<ab>", ">"},
         {"discard x", "packet ab"},
         ""},
        {"a stop string is searched only after the start string",
         [](TComDataPacket& p) {
             // A search from the front would find "<" at index 0, inside the start string itself.
             // Starting behind "<<" finds it at index 3 and yields "a".
             p.SetStartString("<<");
             p.SetStopString("<");
         },
         {"<<a<"},
         {"packet a"},
         ""},
        {"no start string: packets begin at once",
         [](TComDataPacket& p) { p.SetStopString(">"); },
         {"ab>cd>e"},
         {"packet ab", "packet cd"},
         "e"},
        {"the buffer limit discards",
         [&](TComDataPacket& p) {
             // Eight bytes against a limit of 8: reaching the limit is enough, it need not be
             // exceeded.
             markers(p);
             p.SetMaxBufferSize(8);
         },
         {"abcdefgh"},
         {"discard abcdefgh"},
         ""},
        {"no buffer limit",
         [&](TComDataPacket& p) {
             // Zero switches the limit off rather than allowing no bytes.
             markers(p);
             p.SetMaxBufferSize(0);
         },
         {std::string(5000, 'z')},
         {},
         std::string(5000, 'z')},
        {"a custom start at 0 keeps everything until the limit",
         [&](TComDataPacket& p) {
             // Position 0 means no start was found, and the custom answer overrides the configured
             // "<". So "a<b>c" yields no packet, and the second block brings the buffer to 8
             // bytes, the limit.
             markers(p);
             p.SetMaxBufferSize(8);
             p.OnCustomStart = [](platform::TObject*, const std::string&, int32_t& pos) { pos = 0; };
         },
         {"a<b>c", "def"},
         {"discard a<b>cdef"},
         ""},
        {"a custom start position",
         [&](TComDataPacket& p) {
             // Custom start positions count from 1. In "xy!a>" the '!' has index 2, so pos is 3
             // and the two bytes before it are discarded. The '!' stays in the packet, while the
             // stop string is still removed.
             markers(p);
             p.OnCustomStart = [](platform::TObject*, const std::string& str, int32_t& pos) {
                 if (std::size_t at = str.find('!'); at != std::string::npos)
                     pos = static_cast<int32_t>(at) + 1;
             };
         },
         {"xy!a>"},
         {"discard xy", "packet !a"},
         ""},
        {"a custom stop rule",
         lengthPrefixed,
         {std::string("\x03"
                      "ab"),
          "c\x02"
          "de\x05"},
         {"packet \x03"
          "abc",
          "packet \x02"
          "de"},
         "\x05"},
        {"a custom stop length past the buffer takes the buffer, and asks no more once it is empty",
         [](TComDataPacket& p) {
             // The handler asks for 5 bytes whatever the buffer holds. Seven bytes give "abcde",
             // then the two left over; asking again on the empty buffer would add empty packets to
             // the list.
             p.OnCustomStop = [](platform::TObject*, const std::string&, int32_t& pos) { pos = 5; };
         },
         {"abcdefg"},
         {"packet abcde", "packet fg"},
         ""},
    };
    for (const FramerCase& row : cases) {
        SCOPED_TRACE(row.title);
        TComDataPacket packet;
        FramerLog log;
        row.configure(packet);
        // Attached after configuring, so the log holds just what the blocks cause.
        log.Attach(packet);
        for (const std::string& block : row.blocks)
            packet.AddData(block);
        EXPECT_EQ(log.entries, row.reported);
        EXPECT_EQ(packet.Buffer(), row.buffered);
    }
}

// Looks between the two blocks of the table's first row: the start string remains in the buffer
// with the unfinished packet, where the table sees only the end result.
TEST(ComDataPacket, TheFirstBlockLeavesThePacketStartBuffered) {
    TComDataPacket packet;
    packet.SetStartString("<");
    packet.SetStopString(">");
    packet.AddData("xx<ab>yy<c");
    EXPECT_EQ(packet.Buffer(), "<c");
    EXPECT_TRUE(packet.InPacket());
}

// A new value for a rule that decides where packets are cut drops the bytes gathered under the old
// one. Setting an equal value, the include option or the buffer limit leaves them, and so does a
// change between BeginLoading and Loaded.
TEST(ComDataPacket, ChangingTheRulesDiscardsTheBufferOnlyWhenAValueChanges) {
    struct Change {
        const char* title;
        std::function<void(TComDataPacket&)> apply;
        bool discards;
    } changes[] = {
        {"the same stop string", [](TComDataPacket& p) { p.SetStopString("]"); }, false},
        {"include strings", [](TComDataPacket& p) { p.SetIncludeStrings(true); }, false},
        {"buffer limit", [](TComDataPacket& p) { p.SetMaxBufferSize(100); }, false},
        {"stop string", [](TComDataPacket& p) { p.SetStopString(")"); }, true},
        {"start string", [](TComDataPacket& p) { p.SetStartString("("); }, true},
        {"size", [](TComDataPacket& p) { p.SetSize(3); }, true},
        {"case", [](TComDataPacket& p) { p.SetCaseInsensitive(true); }, true},
        {"stop string while loading",
         [](TComDataPacket& p) {
             p.BeginLoading();
             p.SetStopString(")");
             p.Loaded();
         },
         false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.title);
        TComDataPacket packet;
        packet.SetStartString("[");
        packet.SetStopString("]");
        FramerLog log;
        log.Attach(packet);
        packet.AddData("x[ab");
        // "x[ab" has already reported "discard x" and left "[ab" as an open packet. Clearing the
        // log leaves only what the change itself reports.
        log.entries.clear();
        change.apply(packet);
        EXPECT_EQ(log.entries,
                  change.discards ? std::vector<std::string>{"discard [ab"} : std::vector<std::string>{});
        EXPECT_EQ(packet.Buffer(), change.discards ? "" : "[ab");
        EXPECT_EQ(packet.InPacket(), !change.discards);
    }
}

TEST(ComDataPacket, AHandlerThatRaisesStillGetsTheBufferLimitChecked) {
    TComDataPacket packet;
    FramerLog log;
    log.Attach(packet);
    packet.SetStartString("<");
    packet.SetStopString(">");
    packet.SetMaxBufferSize(4);
    // Replaces the log's packet handler, so from here the log records discards alone.
    packet.OnPacket = [](platform::TObject*, const std::string&) { throw std::runtime_error("handler"); };
    // "<a>" is cut and its handler throws, with six bytes left against a limit of 4. They must be
    // discarded before the exception leaves AddData, or the buffer would stay over its limit.
    EXPECT_THROW(packet.AddData("<a>bcdefg"), std::runtime_error);
    EXPECT_EQ(log.entries, std::vector<std::string>{"discard bcdefg"});
    EXPECT_EQ(packet.Buffer(), "");

    packet.OnDiscard = [](platform::TObject*, const std::string&) { throw std::runtime_error("discard"); };
    packet.OnPacket = nullptr;
    // Two bytes are below the limit of 4, so the throwing discard handler is first reached through
    // EmptyBuffer.
    packet.AddData("xy");
    EXPECT_THROW(packet.EmptyBuffer(), std::runtime_error);
    EXPECT_EQ(packet.Buffer(), "") << "cleared even when the handler raises";
}

TEST(ComDataPacket, ManySmallPacketsInOneBlock) {
    TComDataPacket packet;
    packet.SetSize(1);
    packet.SetMaxBufferSize(0);
    std::size_t packets = 0;
    // Adds 1 only for a packet of exactly one byte, so wrongly sized packets cannot make up the
    // expected total.
    packet.OnPacket = [&](platform::TObject*, const std::string& str) { packets += str.size() == 1; };
    packet.AddData(std::string(200000, 'p'));
    EXPECT_EQ(packets, 200000u);
    EXPECT_EQ(packet.Buffer(), "");
}

// Reaches the link's receive callback, which the port calls for every received block.
class ReceivingPacket : public TComDataPacket {
  public:
    using TComDataPacket::TComDataPacket;
    // Feeds the framer as if its port had received a block, so the test needs no open device.
    void Receive(const std::string& bytes) {
        RxBuf(ComPort(), bytes.data(), static_cast<int32_t>(bytes.size()));
    }
};

// Covers both orders of destruction: a framer that goes before its port, and a port that goes
// before its framer. Either way the survivor must not keep a pointer to the other.
TEST(ComDataPacket, LinksToAPortAndLetsGoOfIt) {
    TComPort port;
    {
        ReceivingPacket packet;
        packet.SetComPort(&port);
        EXPECT_EQ(packet.ComPort(), &port);
        EXPECT_TRUE(port.HasLink()) << "its link listens to received blocks";
        EXPECT_FALSE(port.TriggersOnRxChar());
        FramerLog log;
        log.Attach(packet);
        packet.SetStopString(";");
        packet.Receive("one;two");
        EXPECT_EQ(log.entries, std::vector<std::string>{"packet one"});
        packet.SetComPort(nullptr);
        EXPECT_FALSE(port.HasLink());
        // Linked again so that the destructor at the end of this scope has a link to undo.
        packet.SetComPort(&port);
    }
    EXPECT_FALSE(port.HasLink()) << "a destroyed framer unlinks itself";

    TComDataPacket outliving;
    {
        auto shortLived = std::make_unique<TComPort>();
        outliving.SetComPort(shortLived.get());
    }
    EXPECT_EQ(outliving.ComPort(), nullptr) << "a destroyed port is forgotten";
    // Having lost its port, the framer must still accept another one.
    outliving.SetComPort(&port);
    EXPECT_TRUE(port.HasLink());
}

class FramerOnALine : public UiPumpTest {};

TEST_F(FramerOnALine, CutsWhatARealPortReceivesOnTheUiThread) {
    testsupport::PtyPair line;
    TComPort port;
    port.SetPort(line.slavePath());
    TComDataPacket packet;
    packet.SetStartString("<");
    packet.SetStopString(">");
    std::vector<std::string> reported; // touched on this thread only, by the handlers and the test
    bool offThread = false;
    packet.OnPacket = [&](platform::TObject*, const std::string& str) {
        // Accumulates with |=, so a single call on a wrong thread is remembered to the end.
        offThread |= std::this_thread::get_id() != uiThread;
        reported.push_back("packet " + str);
    };
    packet.OnDiscard = [&](platform::TObject*, const std::string& str) {
        offThread |= std::this_thread::get_id() != uiThread;
        reported.push_back("discard " + str);
    };
    // Handlers and link are in place before Open, so no received byte can pass unheard.
    packet.SetComPort(&port);
    port.Open();

    line.WriteMaster("xx<ab>yy<c");
    // The first block completes two reports. Waiting for them before the rest is written makes the
    // second packet really span two writes.
    ASSERT_TRUE(PumpUntil([&] { return reported.size() >= 2; }));
    line.WriteMaster("d>"); // the second packet ends in a later block
    ASSERT_TRUE(PumpUntil([&] { return reported.size() >= 4; }));
    EXPECT_EQ(reported, (std::vector<std::string>{"discard xx", "packet ab", "discard yy", "packet cd"}));
    EXPECT_FALSE(offThread);
    EXPECT_EQ(packet.Buffer(), "");
    // Closed while reported and offThread still exist: they are declared after packet and port, so
    // they are destroyed first, and the handlers refer to them.
    port.Close();
}

} // namespace
