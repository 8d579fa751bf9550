// Opening, configuring and closing the serial device on the termios line, on real pseudo-terminal pairs.
#include "platform/device/kernel_termios.h"
#include "platform/network/open_serial_device.h"
#include "tests/support/pty_pair.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace platform;

namespace {

// Builds a control block the device accepts, with 8 data bits. The XON and XOFF characters differ
// because equal ones are refused once output flow control is on; tests change single fields from
// here.
DeviceControlBlock Block(uint32_t rate, uint32_t flags = dcb::fBinary) {
    DeviceControlBlock block;
    block.BaudRate = rate;
    block.Flags = flags;
    block.ByteSize = 8;
    block.XonChar = 17;
    block.XoffChar = 19;
    block.XonLim = 256;
    block.XoffLim = 256;
    return block;
}

// The error starts at -1, so the check for 0 shows that a successful open writes it. The result
// may be null after a failure, so callers assert it before use.
std::unique_ptr<SerialDevice> Open(const std::string& path) {
    int error = -1;
    auto device = OpenSerialDevice(path, &error);
    EXPECT_TRUE(device) << path << ": " << std::strerror(error);
    EXPECT_EQ(error, 0);
    return device;
}

// The error starts at 0, so an open that fails without giving a reason does not pass for one of
// the expected codes.
int OpenError(const std::string& path) {
    int error = 0;
    auto device = OpenSerialDevice(path, &error);
    EXPECT_FALSE(device) << path;
    return error;
}

// Terminal settings belong to the terminal, not to a descriptor, so the pair's own slave
// descriptor shows what the device has set through its own.
termios SlaveSettings(const testsupport::PtyPair& pty) {
    termios settings{};
    EXPECT_EQ(tcgetattr(pty.slave(), &settings), 0);
    return settings;
}

// Asks for the rate as a number, because rates such as 12345 have no B constant to compare with.
uint32_t SlaveRate(const testsupport::PtyPair& pty) {
    uint32_t rate = 0;
    EXPECT_EQ(kernel_termios::ReadOutputRate(pty.slave(), rate), 0);
    return rate;
}

// Read separately because the two directions can hold different rates.
uint32_t SlaveInputRate(const testsupport::PtyPair& pty) {
    uint32_t rate = 0;
    EXPECT_EQ(kernel_termios::ReadInputRate(pty.slave(), rate), 0);
    return rate;
}

// A scratch directory holding a regular file and a FIFO, removed afterwards.
struct ScratchFiles {
    ScratchFiles() {
        // An array and not a pointer to a literal, since mkdtemp writes the chosen name into it.
        char pattern[] = "/tmp/pelmora-device-XXXXXX";
        directory = mkdtemp(pattern);
        file = directory + "/file";
        fifo = directory + "/fifo";
        FILE* handle = std::fopen(file.c_str(), "w");
        std::fputs("not a tty", handle);
        std::fclose(handle);
        mkfifo(fifo.c_str(), 0600);
    }
    // The directory goes last, as rmdir removes empty ones only.
    ~ScratchFiles() {
        ::unlink(file.c_str());
        ::unlink(fifo.c_str());
        ::rmdir(directory.c_str());
    }
    std::string directory, file, fifo;
};

} // namespace

TEST(DevicePathForPort, NameMappingTable) {
    struct Row {
        const char* name;
        const char* path;
    };
    // COM and a number from 1 up, in either case, becomes ttyS with one less: com10 gives ttyS9.
    // With the number 0, no number, trailing letters or too large a number, the name is simply put
    // under /dev/, like other names. One that starts with a slash is used as it stands.
    const Row rows[] = {
        {"COM1", "/dev/ttyS0"},      {"COM2", "/dev/ttyS1"},  {"com10", "/dev/ttyS9"},
        {"COM0", "/dev/COM0"},       {"COM", "/dev/COM"},     {"COM1x", "/dev/COM1x"},
        {"ttyUSB0", "/dev/ttyUSB0"}, {"pts/3", "/dev/pts/3"}, {"/dev/ttyACM0", "/dev/ttyACM0"},
        {"/tmp/COM1", "/tmp/COM1"},  {"", "/dev/"},           {"COM99999999999", "/dev/COM99999999999"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(DevicePathForPort(row.name), row.path) << '"' << row.name << '"';
}

TEST(OpenSerialDevice, RefusesWhatIsNotAnOpenableTerminal) {
    ScratchFiles scratch;
    EXPECT_EQ(OpenError("/dev/pelmora-no-such-device"), ENOENT);
    EXPECT_EQ(OpenError("pelmora-no-such-device"), ENOENT);
    EXPECT_EQ(OpenError(scratch.file), ENOTTY);
    // A FIFO without a writer would block a plain open for reading, so this also checks that the
    // open returns.
    EXPECT_EQ(OpenError(scratch.fifo), ENOTTY);
    EXPECT_EQ(OpenError(scratch.directory), ENOTTY);
    // A character device like a serial port, but no terminal.
    EXPECT_EQ(OpenError("/dev/null"), ENOTTY);
}

TEST(OpenSerialDevice, IsExclusiveUntilClosed) {
    testsupport::PtyPair pty;
    auto first = Open(pty.slavePath());
    ASSERT_TRUE(first);
    const int second = OpenError(pty.slavePath());
    // Linux reports a terminal in exclusive mode as EBUSY and a file lock held elsewhere as
    // EAGAIN; either counts as refused.
    EXPECT_TRUE(second == EBUSY || second == EAGAIN) << std::strerror(second);
    // Closing must give up the exclusive hold, or the next open would fail.
    first.reset();
    EXPECT_TRUE(Open(pty.slavePath()));
}

TEST(OpenSerialDevice, MakesTheLineRawAndRestoresItOnClose) {
    testsupport::PtyPair pty;
    // Leaves the line cooked, echoing and at 2400 baud with HUPCL set, so that each change made by
    // opening, and each value put back by closing, can be seen.
    termios before = SlaveSettings(pty);
    before.c_lflag |= ICANON | ECHO;
    before.c_cflag |= HUPCL;
    cfsetospeed(&before, B2400);
    cfsetispeed(&before, B2400);
    ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &before), 0);

    auto device = Open(pty.slavePath());
    ASSERT_TRUE(device);
    const termios open = SlaveSettings(pty);
    EXPECT_EQ(open.c_lflag & (ICANON | ECHO), 0u);
    // HUPCL must be off and the other two on: the modem lines are ignored and the receiver is
    // enabled.
    EXPECT_EQ(open.c_cflag & (HUPCL | CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    // Nobody asked for parity checking yet: plain raw, which n_tty serves on its fast path.
    EXPECT_EQ(open.c_iflag & (INPCK | PARMRK | ISTRIP | IGNPAR | BRKINT | IGNBRK),
              static_cast<tcflag_t>(IGNBRK));
    DeviceControlBlock initial;
    ASSERT_EQ(device->GetCommState(initial), 0);
    // Opening takes over the rate found on the line and does not set one of its own.
    EXPECT_EQ(initial.BaudRate, 2400u);
    ASSERT_EQ(device->SetCommState(Block(115200)), 0);
    EXPECT_EQ(SlaveRate(pty), 115200u);

    // Closing must undo both the raw mode and the 115200 set above. HUPCL is the exception: it was
    // on before but stays off.
    device.reset();
    const termios after = SlaveSettings(pty);
    EXPECT_EQ(SlaveRate(pty), 2400u);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    EXPECT_EQ(after.c_cflag & HUPCL, 0u) << "closing must not drop the lines";
}

TEST(TermiosLine, EveryTableRateAndArbitraryRatesReachTheLine) {
    testsupport::PtyPair pty;
    auto device = Open(pty.slavePath());
    ASSERT_TRUE(device);
    // The order matters: rates with a B constant, such as 19200 and 57600, follow ones without,
    // such as 14400 and 56000, so the switch between the two ways of setting a rate is covered.
    for (uint32_t rate :
         {110u,   300u,   600u,    1200u,   2400u,   4800u,  9600u,  14400u,  19200u,   38400u,
          56000u, 57600u, 115200u, 128000u, 256000u, 12345u, 31250u, 250000u, 3000000u, 9600u}) {
        ASSERT_EQ(device->SetCommState(Block(rate)), 0) << rate;
        EXPECT_EQ(SlaveRate(pty), rate);
        // A named rate after an arbitrary one (56000 -> 57600) once changed the output speed only.
        EXPECT_EQ(SlaveInputRate(pty), rate) << "input speed after " << rate;
        DeviceControlBlock back;
        ASSERT_EQ(device->GetCommState(back), 0);
        // Compares the whole block, so setting a rate must not disturb the other fields either.
        EXPECT_EQ(back, Block(rate));
    }
}

// An earlier program left the line at an arbitrary rate: opening at a named rate sets both directions.
TEST(TermiosLine, ANamedRateAtOpenReplacesAnArbitraryRateLeftOnTheLine) {
    for (uint32_t leftOver : {14400u, 56000u, 128000u, 256000u, 31250u}) {
        testsupport::PtyPair pty;
        // Set through the pair's own descriptor before the device opens the line, as another
        // program would have left it.
        ASSERT_EQ(kernel_termios::SetArbitraryRate(pty.slave(), leftOver), 0);
        auto device = Open(pty.slavePath());
        ASSERT_TRUE(device);
        ASSERT_EQ(device->SetCommState(Block(9600)), 0);
        EXPECT_EQ(SlaveRate(pty), 9600u) << leftOver;
        EXPECT_EQ(SlaveInputRate(pty), 9600u) << "left at " << leftOver;
    }
}

// A pty keeps the rate and the flow-control flags but forces 8 data bits and clears PARENB.
TEST(TermiosLine, ControlBlockRoundTripsAsFarAsAPtyKeeps) {
    testsupport::PtyPair pty;
    auto device = Open(pty.slavePath());
    ASSERT_TRUE(device);
    // The RTS mode is a field of several bits inside Flags, so its value is shifted into place.
    const uint32_t hardware =
        dcb::fBinary | dcb::fOutxCtsFlow | (RTS_CONTROL_HANDSHAKE << dcb::fRtsControlShift);
    const uint32_t software = dcb::fBinary | dcb::fOutX | dcb::fInX;
    struct Row {
        const char* title;
        DeviceControlBlock block;
        // Bits named in a Set column must be 1 after the call, bits in a Clear column 0; the rest
        // are not compared.
        tcflag_t cflagSet, cflagClear, iflagSet, iflagClear;
    };
    DeviceControlBlock sevenEvenTwo = Block(19200);
    sevenEvenTwo.ByteSize = 7;
    sevenEvenTwo.Parity = EVENPARITY;
    sevenEvenTwo.StopBits = TWOSTOPBITS;
    sevenEvenTwo.Flags |= dcb::fParity;
    DeviceControlBlock softwareFlow = Block(9600, software);
    // Characters other than the usual 17 and 19, to show that VSTART and VSTOP come from the
    // block.
    softwareFlow.XonChar = 'q';
    softwareFlow.XoffChar = 's';
    const Row rows[] = {
        {"hardware flow", Block(57600, hardware), CRTSCTS, 0, IGNBRK, IXON | IXOFF | INPCK | PARMRK},
        {"software flow", softwareFlow, 0, CRTSCTS, IXON | IXOFF | IGNBRK, INPCK | PARMRK},
        {"7E2 checked on a pty: CS8 forced, PARENB cleared, CSTOPB kept, errors marked", sevenEvenTwo,
         CS8 | CSTOPB, PARENB, INPCK | PARMRK, IGNBRK},
        {"none", Block(9600), 0, CRTSCTS | CSTOPB, IGNBRK, IXON | IXOFF | INPCK | PARMRK},
    };
    // The rows run in order on one open device, so each must also undo the one before. The last
    // has to clear the CSTOPB left by 7E2.
    for (const Row& row : rows) {
        ASSERT_EQ(device->SetCommState(row.block), 0) << row.title;
        const termios settings = SlaveSettings(pty);
        // One comparison covers both columns: after masking with set and clear bits together,
        // exactly the set bits may remain.
        EXPECT_EQ(settings.c_cflag & (row.cflagSet | row.cflagClear), row.cflagSet) << row.title;
        EXPECT_EQ(settings.c_iflag & (row.iflagSet | row.iflagClear), row.iflagSet) << row.title;
        EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8)) << row.title;
        EXPECT_EQ(settings.c_cc[VSTART], static_cast<cc_t>(row.block.XonChar)) << row.title;
        EXPECT_EQ(settings.c_cc[VSTOP], static_cast<cc_t>(row.block.XoffChar)) << row.title;
        EXPECT_TRUE(settings.c_cflag & CLOCAL) << row.title;
        EXPECT_EQ(settings.c_iflag & (ISTRIP | IGNPAR | BRKINT), 0u) << row.title;
        DeviceControlBlock back;
        ASSERT_EQ(device->GetCommState(back), 0);
        // The device must return the block as it was asked for: 7 data bits and even parity come
        // back although the pty holds CS8 without PARENB.
        EXPECT_EQ(back, row.block) << row.title;
    }
}

TEST(TermiosLine, RefusedControlBlockLeavesTheLineAsItWas) {
    testsupport::PtyPair pty;
    auto device = Open(pty.slavePath());
    ASSERT_TRUE(device);
    ASSERT_EQ(device->SetCommState(Block(38400)), 0);
    // One and a half stop bits go with 5 data bits, not with 8.
    DeviceControlBlock eightWithOneAndHalf = Block(9600);
    eightWithOneAndHalf.StopBits = ONE5STOPBITS;
    DeviceControlBlock noRate = Block(0);
    DeviceControlBlock equalFlowChars = Block(9600, dcb::fBinary | dcb::fOutX);
    equalFlowChars.XoffChar = equalFlowChars.XonChar;
    // After each refusal both the line and the block reported by the device must still show 38400,
    // so checking has to come before changing.
    for (const DeviceControlBlock& refused : {eightWithOneAndHalf, noRate, equalFlowChars}) {
        EXPECT_EQ(device->SetCommState(refused), EINVAL);
        EXPECT_EQ(SlaveRate(pty), 38400u);
        DeviceControlBlock back;
        ASSERT_EQ(device->GetCommState(back), 0);
        EXPECT_EQ(back, Block(38400));
    }
    DeviceControlBlock fiveWithOneAndHalf = Block(9600);
    fiveWithOneAndHalf.ByteSize = 5;
    fiveWithOneAndHalf.StopBits = ONE5STOPBITS;
    EXPECT_EQ(device->SetCommState(fiveWithOneAndHalf), 0);
    // CSTOPB is the one termios bit for more than one stop bit, so one and a half is expressed
    // through it as well.
    EXPECT_TRUE(SlaveSettings(pty).c_cflag & CSTOPB);
}

TEST(TermiosLine, TimeoutsAndQueueSizesAreKeptOrRefused) {
    testsupport::PtyPair pty;
    auto device = Open(pty.slavePath());
    ASSERT_TRUE(device);
    CommTimeouts timeouts;
    ASSERT_EQ(device->GetCommTimeouts(timeouts), 0);
    EXPECT_EQ(timeouts.ReadIntervalTimeout, MAXDWORD) << "reads return at once until told otherwise";
    const CommTimeouts set{MAXDWORD, 0, 0, 100, 1000};
    ASSERT_EQ(device->SetCommTimeouts(set), 0);
    ASSERT_EQ(device->GetCommTimeouts(timeouts), 0);
    EXPECT_EQ(timeouts, set);
    // Read interval, time per byte and constant all at MAXDWORD are refused; with a constant below
    // MAXDWORD the form is valid.
    EXPECT_EQ(device->SetCommTimeouts({MAXDWORD, MAXDWORD, MAXDWORD, 0, 0}), EINVAL);
    EXPECT_EQ(device->SetupComm(1024, 1024), 0);
    // Zero sizes are accepted and negative ones refused. The largest positive size is valid as a
    // number but fails for lack of memory.
    EXPECT_EQ(device->SetupComm(0, 0), 0);
    EXPECT_EQ(device->SetupComm(-1, 1024), EINVAL);
    EXPECT_EQ(device->SetupComm(1024, -2), EINVAL);
    EXPECT_EQ(device->SetupComm(0x7FFFFFFF, 1024), ENOMEM);
}

// A pty is a three-wire line: no modem lines, and the line commands succeed without effect.
TEST(TermiosLine, PtyHasNoModemLinesAndLineCommandsSucceed) {
    testsupport::PtyPair pty;
    auto device = Open(pty.slavePath());
    ASSERT_TRUE(device);
    // Starts with bits set, so that the 0 below must come from the device.
    uint32_t modem = 0xFFFF;
    EXPECT_EQ(device->GetCommModemStatus(modem), 0);
    EXPECT_EQ(modem, 0u);
    // Each setting comes before its opposite, and SETXOFF before SETXON, so that the output is not
    // left on hold.
    for (uint32_t function : {SETDTR, CLRDTR, SETRTS, CLRRTS, SETBREAK, CLRBREAK, SETXOFF, SETXON})
        EXPECT_EQ(device->EscapeCommFunction(function), 0) << function;
    // None of the function codes in the list above has the value 7.
    EXPECT_EQ(device->EscapeCommFunction(7), EINVAL);
    EXPECT_EQ(device->PurgeComm(0), 0);
    // The four purge flags take the bits 1, 2, 4 and 8, so 0x10 is unknown, while 0 above simply
    // asks for nothing.
    EXPECT_EQ(device->PurgeComm(0x10), EINVAL);
    // DTR and RTS modes for lines a pty does not have must be accepted, not refused.
    DeviceControlBlock lines = Block(9600, dcb::fBinary | (DTR_CONTROL_ENABLE << dcb::fDtrControlShift) |
                                               (RTS_CONTROL_TOGGLE << dcb::fRtsControlShift));
    EXPECT_EQ(device->SetCommState(lines), 0);
}

TEST(InvalidDevice, EveryCallFailsWithBadDescriptor) {
    SerialDevice& device = InvalidDevice();
    DeviceControlBlock block;
    CommTimeouts timeouts;
    uint32_t value = 0;
    CommStatus status;
    WaitableEvent event(true, true);
    Overlapped overlapped;
    // The arguments are complete and valid, so EBADF can come only from the device. Since each
    // start call fails at once, no operation is left pending on these locals.
    overlapped.event = &event;
    char buffer[4] = {};
    EXPECT_EQ(device.SetCommState(block), EBADF);
    EXPECT_EQ(device.GetCommState(block), EBADF);
    EXPECT_EQ(device.SetCommTimeouts(timeouts), EBADF);
    EXPECT_EQ(device.GetCommTimeouts(timeouts), EBADF);
    EXPECT_EQ(device.SetupComm(1024, 1024), EBADF);
    EXPECT_EQ(device.SetCommMask(EV_RXCHAR), EBADF);
    EXPECT_EQ(device.GetCommMask(value), EBADF);
    EXPECT_EQ(device.WaitCommEvent(&value, overlapped), EBADF);
    EXPECT_EQ(device.ReadFile(buffer, 4, &value, overlapped), EBADF);
    EXPECT_EQ(device.WriteFile(buffer, 4, &value, overlapped), EBADF);
    EXPECT_EQ(device.GetOverlappedResult(overlapped, value, false), EBADF);
    EXPECT_EQ(device.PurgeComm(PURGE_RXABORT), EBADF);
    EXPECT_EQ(device.ClearCommError(value, &status), EBADF);
    EXPECT_EQ(device.GetCommModemStatus(value), EBADF);
    EXPECT_EQ(device.EscapeCommFunction(SETDTR), EBADF);
    EXPECT_EQ(device.TransmitCommChar('x'), EBADF);
}
