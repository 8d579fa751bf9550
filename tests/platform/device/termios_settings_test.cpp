/*
 * Pins down in memory how a DeviceControlBlock becomes termios flags and how it is read back; no
 * device is opened. Block() builds the input, and the target termios often starts with flags that
 * have to go, so that clearing is proved as well as setting. MakeRaw, ApplyFraming,
 * ApplyFlowControl and CheckControlBlock are tried on their own, ApplyControlBlock as a whole, and
 * ControlBlockFromTermios as its reverse. The functions that can refuse a block return an errno
 * value, with 0 for success.
 */
#include "platform/device/termios_settings.h"

#include <cerrno>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// The flow characters must differ, because a block with fOutX and equal ones is refused. Flags
// passed in replace the default, so a caller that still wants fBinary has to include it.
DeviceControlBlock Block(uint8_t dataBits, uint8_t parity, uint8_t stopBits, uint32_t flags = dcb::fBinary) {
    DeviceControlBlock block;
    block.BaudRate = 9600;
    block.ByteSize = dataBits;
    block.Parity = parity;
    block.StopBits = stopBits;
    block.Flags = flags;
    block.XonChar = 17;
    block.XoffChar = 19;
    return block;
}

} // namespace

TEST(TermiosSettings, MakeRawIsPlainRawKeepsLocalAndNeverHangsUp) {
    termios settings{};
    settings.c_iflag = ISTRIP | IGNPAR | BRKINT | ICRNL | IXON | INPCK | PARMRK;
    settings.c_lflag = ICANON | ECHO | ISIG;
    settings.c_oflag = OPOST;
    settings.c_cflag = HUPCL;
    MakeRaw(settings);
    // The whole field is compared, not a mask, so one leftover input flag fails the test. IGNBRK
    // keeps a break from being read as a zero byte.
    EXPECT_EQ(settings.c_iflag, static_cast<tcflag_t>(IGNBRK));
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);
    // With HUPCL left on, the last close would drop the modem lines. CLOCAL makes the tty ignore
    // the carrier, and without CREAD nothing would be received.
    EXPECT_EQ(settings.c_cflag & (HUPCL | CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    // VMIN 1 with VTIME 0 lets a blocking read return as soon as one byte is there, with no timer.
    EXPECT_EQ(settings.c_cc[VMIN], 1);
    EXPECT_EQ(settings.c_cc[VTIME], 0);
}

// Marking only on request: it costs n_tty its fast path. Flow-control flags are left alone.
TEST(TermiosSettings, ErrorsAreMarkedInBandOnlyWithParityChecking) {
    struct Row {
        const char* title;
        uint32_t flags;
        uint8_t parity;
        tcflag_t iflag;
    };
    // fParity switches the checking, not the Parity field: the second row has even parity and
    // still gets no INPCK. Where errors are marked, IGNBRK has to go too, since it would swallow
    // the breaks that PARMRK reports.
    const Row rows[] = {
        {"no check", dcb::fBinary, NOPARITY, IGNBRK},
        {"parity set but not checked", dcb::fBinary, EVENPARITY, IGNBRK},
        {"checked", dcb::fBinary | dcb::fParity, EVENPARITY, INPCK | PARMRK},
        {"checked with error char", dcb::fBinary | dcb::fParity | dcb::fErrorChar, ODDPARITY, INPCK | PARMRK},
        {"software flow, no check", dcb::fBinary | dcb::fOutX | dcb::fInX, NOPARITY, IGNBRK | IXON | IXOFF},
    };
    for (const Row& row : rows) {
        termios settings{};
        settings.c_iflag = ISTRIP | IGNPAR | BRKINT;
        MakeRaw(settings);
        bool arbitrary = true;
        ASSERT_EQ(ApplyControlBlock(Block(8, row.parity, ONESTOPBIT, row.flags), settings, &arbitrary), 0)
            << row.title;
        EXPECT_EQ(settings.c_iflag, row.iflag) << row.title;
        // Must agree with the PARMRK really set: with it a data byte 0xFF arrives doubled, so a
        // reader that guessed wrong would corrupt the data.
        EXPECT_EQ(MarksErrorsInBand(Block(8, row.parity, ONESTOPBIT, row.flags)), (row.iflag & PARMRK) != 0)
            << row.title;
    }
}

TEST(TermiosSettings, FramingTable) {
    struct Row {
        const char* title;
        uint8_t dataBits, parity, stopBits;
        int result;
        tcflag_t cflag; // CSIZE|PARENB|PARODD|CMSPAR|CSTOPB part
    };
    // Mark and space parity are CMSPAR with and without PARODD. There is one stop bit flag,
    // CSTOPB, taken as 1.5 bits with CS5 and as 2 with the longer sizes, hence 5N1.5 is accepted
    // while 5N2, 6N1.5 and 8N1.5 are refused.
    const Row rows[] = {
        {"8N1", 8, NOPARITY, ONESTOPBIT, 0, CS8},
        {"7E1", 7, EVENPARITY, ONESTOPBIT, 0, CS7 | PARENB},
        {"7O2", 7, ODDPARITY, TWOSTOPBITS, 0, CS7 | PARENB | PARODD | CSTOPB},
        {"6 mark", 6, MARKPARITY, ONESTOPBIT, 0, CS6 | PARENB | PARODD | CMSPAR},
        {"8 space", 8, SPACEPARITY, ONESTOPBIT, 0, CS8 | PARENB | CMSPAR},
        {"5N1.5", 5, NOPARITY, ONE5STOPBITS, 0, CS5 | CSTOPB},
        {"8N1.5 refused", 8, NOPARITY, ONE5STOPBITS, EINVAL, 0},
        {"6N1.5 refused", 6, NOPARITY, ONE5STOPBITS, EINVAL, 0},
        {"5N2 refused", 5, NOPARITY, TWOSTOPBITS, EINVAL, 0},
        {"4 data bits refused", 4, NOPARITY, ONESTOPBIT, EINVAL, 0},
        {"9 data bits refused", 9, NOPARITY, ONESTOPBIT, EINVAL, 0},
        {"parity 5 refused", 8, 5, ONESTOPBIT, EINVAL, 0},
        {"stop bits 3 refused", 8, NOPARITY, 3, EINVAL, 0},
    };
    const tcflag_t framing = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
    for (const Row& row : rows) {
        termios settings{};
        settings.c_cflag = CS8 | PARENB | CSTOPB | CLOCAL; // leftovers that must not survive
        const int result = ApplyFraming(Block(row.dataBits, row.parity, row.stopBits), settings);
        EXPECT_EQ(result, row.result) << row.title;
        // After a refusal the flags are not looked at. After success CLOCAL, which is no part of
        // the framing, must still be there.
        if (result == 0) {
            EXPECT_EQ(settings.c_cflag & framing, row.cflag) << row.title;
            EXPECT_TRUE(settings.c_cflag & CLOCAL) << row.title;
        }
    }
}

TEST(TermiosSettings, FlowControlTable) {
    struct Row {
        const char* title;
        uint32_t flags;
        bool crtscts, ixon, ixoff;
    };
    // The RTS mode is a field of several bits inside Flags, so its value is shifted into place.
    const uint32_t rtsHandshake = RTS_CONTROL_HANDSHAKE << dcb::fRtsControlShift;
    // CRTSCTS follows fOutxCtsFlow alone, as the flag turns on both directions at once. fOutX
    // gives IXON (our output obeys XOFF) and fInX gives IXOFF (we send XOFF).
    const Row rows[] = {
        {"none", 0, false, false, false},
        {"hardware", dcb::fOutxCtsFlow | rtsHandshake, true, false, false},
        {"CTS output flow alone", dcb::fOutxCtsFlow, true, false, false},
        {"RTS handshake alone is user space", rtsHandshake, false, false, false},
        {"software", dcb::fOutX | dcb::fInX, false, true, true},
        {"XON/XOFF out only", dcb::fOutX, false, true, false},
        {"XON/XOFF in only", dcb::fInX, false, false, true},
        {"DSR flow has no flag", dcb::fOutxDsrFlow, false, false, false},
    };
    for (const Row& row : rows) {
        termios settings{};
        // Starting with everything on makes the "false" columns prove that flags are cleared.
        // IXANY would let any received character restart the output.
        settings.c_iflag = IXANY | IXON | IXOFF;
        settings.c_cflag = CRTSCTS;
        DeviceControlBlock block = Block(8, NOPARITY, ONESTOPBIT, row.flags);
        // Other characters than Block() sets, so the check below shows that they come from the
        // block, also in rows without software flow.
        block.XonChar = 'Q';
        block.XoffChar = 'S';
        ApplyFlowControl(block, settings);
        EXPECT_EQ((settings.c_cflag & CRTSCTS) != 0, row.crtscts) << row.title;
        EXPECT_EQ((settings.c_iflag & IXON) != 0, row.ixon) << row.title;
        EXPECT_EQ((settings.c_iflag & IXOFF) != 0, row.ixoff) << row.title;
        EXPECT_EQ(settings.c_iflag & IXANY, 0u) << row.title;
        EXPECT_EQ(settings.c_cc[VSTART], 'Q') << row.title;
        EXPECT_EQ(settings.c_cc[VSTOP], 'S') << row.title;
    }
}

TEST(TermiosSettings, SoftwareFlowWithEqualCharactersIsRefused) {
    DeviceControlBlock block = Block(8, NOPARITY, ONESTOPBIT, dcb::fOutX);
    block.XoffChar = block.XonChar;
    EXPECT_EQ(CheckControlBlock(block), EINVAL);
    // The characters are still equal, which does no harm once neither direction uses them.
    block.Flags = dcb::fBinary;
    EXPECT_EQ(CheckControlBlock(block), 0);
    // Rate 0 would be B0, which termios takes as a request to hang up.
    block.BaudRate = 0;
    EXPECT_EQ(CheckControlBlock(block), EINVAL);
}

TEST(TermiosSettings, TableRatesAreNamedOthersNeedAnArbitraryRate) {
    struct Row {
        uint32_t rate;
        bool named;
    };
    const Row rows[] = {{110, true},    {300, true},    {600, true},     {1200, true},    {2400, true},
                        {4800, true},   {9600, true},   {14400, false},  {19200, true},   {38400, true},
                        {56000, false}, {57600, true},  {115200, true},  {128000, false}, {256000, false},
                        {12345, false}, {921600, true}, {4000000, true}, {31250, false}};
    for (const Row& row : rows) {
        // An input rate field as an arbitrary rate leaves it: a named rate must not keep it.
        termios settings{};
        settings.c_cflag = CIBAUD;
        bool arbitrary = false;
        DeviceControlBlock block = Block(8, NOPARITY, ONESTOPBIT);
        block.BaudRate = row.rate;
        ASSERT_EQ(ApplyControlBlock(block, settings, &arbitrary), 0) << row.rate;
        // A rate without a B constant is no failure: the result stays 0, and the flag tells the
        // caller to set the rate another way.
        EXPECT_EQ(arbitrary, !row.named) << row.rate;
        if (row.named) {
            // cfgetospeed gives a B constant, not bits per second, so it has to be translated
            // before comparing.
            EXPECT_EQ(RateForSpeedConstant(cfgetospeed(&settings)), row.rate);
            EXPECT_EQ(RateForSpeedConstant(cfgetispeed(&settings)), row.rate);
            EXPECT_EQ(settings.c_cflag & CIBAUD, 0u) << row.rate << ": input would keep its old rate";
        }
    }
}

TEST(TermiosSettings, ControlBlockFromTermiosReadsBackWhatWasApplied) {
    const uint32_t flags = dcb::fBinary | dcb::fOutxCtsFlow | dcb::fOutX | dcb::fInX |
                           (RTS_CONTROL_HANDSHAKE << dcb::fRtsControlShift);
    // CTS flow alone and CTS flow with RTS handshake both become CRTSCTS, so just one of them can
    // be read back; the first case uses the pair. CSTOPB must come back as 2 stop bits with 7 data
    // bits, but as 1.5 with 5.
    const DeviceControlBlock cases[] = {Block(7, EVENPARITY, TWOSTOPBITS, flags),
                                        Block(5, MARKPARITY, ONE5STOPBITS), Block(8, SPACEPARITY, ONESTOPBIT),
                                        Block(6, ODDPARITY, ONESTOPBIT)};
    for (const DeviceControlBlock& block : cases) {
        termios settings{};
        // The last argument may be null when the caller does not ask about arbitrary rates.
        ASSERT_EQ(ApplyControlBlock(block, settings, nullptr), 0);
        EXPECT_EQ(ControlBlockFromTermios(settings, block.BaudRate), block)
            << int(block.ByteSize) << " bits, parity " << int(block.Parity);
    }
}
