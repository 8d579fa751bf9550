/*
 * Translates between the control block and termios in both directions, editing the caller's record
 * in place. ApplyControlBlock is the main way in: it checks the block, then sets framing, flow
 * control, error marking and speed. Each step clears the bits it owns before setting them, so
 * nothing of an earlier block remains, while other bits are kept; the raw mode itself comes from
 * MakeRaw. Both speed lookups search one constant table, and ControlBlockFromTermios does the
 * reverse translation.
 */
#include "platform/device/termios_settings.h"

#include <cerrno>
#include <iterator>

namespace platform {

namespace {

struct NamedSpeed {
    uint32_t rate;
    speed_t speed;
};

// On Linux the Bnnn constants are codes, not rates, so they have to be looked up. B0 is left out
// on purpose: SpeedConstantFor returns it for a rate not listed, such as 250000.
constexpr NamedSpeed kNamedSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

tcflag_t CharacterSizeFlag(uint8_t bits) {
    switch (bits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    // Only 8 gets here from ApplyFraming, which has already refused sizes outside 5 to 8.
    default:
        return CS8;
    }
}

} // namespace

// Character size, parity, stop bits and speed are left as they came.
void MakeRaw(termios& settings) {
    settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR | ICRNL |
                                               IXON | IXOFF | IXANY | IMAXBEL | IUCLC);
    settings.c_iflag &= ~static_cast<tcflag_t>(INPCK | PARMRK);
    settings.c_iflag |= IGNBRK;
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &=
        ~static_cast<tcflag_t>(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN | TOSTOP);
    settings.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    settings.c_cflag |= CLOCAL | CREAD;
    // VMIN and VTIME take effect only with ICANON off, which was cleared above.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
}

bool MarksErrorsInBand(const DeviceControlBlock& block) {
    return (block.Flags & dcb::fParity) != 0;
}

void ApplyErrorMarking(const DeviceControlBlock& block, termios& settings) {
    // Both outcomes start from cleared bits, so turning parity checking off leaves no PARMRK
    // behind. ISTRIP matters to the decoder too: a literal FF is doubled only while ISTRIP is off.
    settings.c_iflag &= ~static_cast<tcflag_t>(INPCK | PARMRK | IGNBRK | IGNPAR | BRKINT | ISTRIP);
    if (MarksErrorsInBand(block))
        settings.c_iflag |= INPCK | PARMRK;
    else
        settings.c_iflag |= IGNBRK;
}

int CheckControlBlock(const DeviceControlBlock& block) {
    // A rate of 0 has no line speed behind it: in termios B0 asks for a hang-up.
    if (block.BaudRate == 0) return EINVAL;
    if (block.ByteSize < 5 || block.ByteSize > 8) return EINVAL;
    if (block.Parity > SPACEPARITY || block.StopBits > TWOSTOPBITS) return EINVAL;
    // The UART has one "long stop" setting: 1.5 bits with 5 data bits, 2 bits otherwise.
    if (block.StopBits == ONE5STOPBITS && block.ByteSize != 5) return EINVAL;
    if (block.StopBits == TWOSTOPBITS && block.ByteSize == 5) return EINVAL;
    // With equal characters the line could not tell stop from go. Without software flow control
    // they are unused, so a block with both at 0 passes.
    const bool softwareFlow = (block.Flags & (dcb::fOutX | dcb::fInX)) != 0;
    if (softwareFlow && block.XonChar == block.XoffChar) return EINVAL;
    return 0;
}

int ApplyFraming(const DeviceControlBlock& block, termios& settings) {
    // Checked before the first edit, so a refused block leaves settings untouched.
    if (int error = CheckControlBlock(block)) return error;
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    settings.c_cflag |= CharacterSizeFlag(block.ByteSize);
    switch (block.Parity) {
    case ODDPARITY:
        settings.c_cflag |= PARENB | PARODD;
        break;
    case EVENPARITY:
        settings.c_cflag |= PARENB;
        break;
    // CMSPAR makes the parity bit constant, and PARODD then picks its value: set for mark (1),
    // clear for space (0).
    case MARKPARITY:
        settings.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case SPACEPARITY:
        settings.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    // The check has left only 1.5 stop bits with 5 data bits and 2 with 6 to 8, so one flag serves
    // both.
    if (block.StopBits != ONESTOPBIT) settings.c_cflag |= CSTOPB;
    return 0;
}

void ApplyFlowControl(const DeviceControlBlock& block, termios& settings) {
    settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    // Follows the CTS flag alone; the block's RTS control field is not read here.
    if (block.Flags & dcb::fOutxCtsFlow) settings.c_cflag |= CRTSCTS;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // IXON makes the line obey received XOFF and XON characters; IXOFF makes it send them when
    // input fills up.
    if (block.Flags & dcb::fOutX) settings.c_iflag |= IXON;
    if (block.Flags & dcb::fInX) settings.c_iflag |= IXOFF;
    // Stored even with software flow control off, so ControlBlockFromTermios reads the same
    // characters back.
    settings.c_cc[VSTART] = static_cast<cc_t>(block.XonChar);
    settings.c_cc[VSTOP] = static_cast<cc_t>(block.XoffChar);
}

speed_t SpeedConstantFor(uint32_t rate) {
    for (const auto& named : kNamedSpeeds)
        if (named.rate == rate) return named.speed;
    return B0;
}

uint32_t RateForSpeedConstant(speed_t speed) {
    for (const auto& named : kNamedSpeeds)
        if (named.speed == speed) return named.rate;
    return 0;
}

int ApplyControlBlock(const DeviceControlBlock& block, termios& settings, bool* needsArbitraryRate) {
    if (int error = ApplyFraming(block, settings)) return error;
    ApplyFlowControl(block, settings);
    ApplyErrorMarking(block, settings);
    // For 115200 this finds B115200 and both directions are set here. For 250000 it gives B0, the
    // speed bits keep their old value and the caller is told to set the rate.
    const speed_t speed = SpeedConstantFor(block.BaudRate);
    if (speed != B0) {
        cfsetispeed(&settings, speed);
        cfsetospeed(&settings, speed);
        // glibc sets a named rate in the output bits only; an input field left over from an arbitrary
        // rate (this run's or an earlier program's) would keep the old input speed. Empty, it follows
        // the output rate.
        settings.c_cflag &= ~static_cast<tcflag_t>(CIBAUD);
    }
    // The pointer may be null when the caller does not need the answer.
    if (needsArbitraryRate) *needsArbitraryRate = speed == B0;
    return 0;
}

// The rate is passed in because a termios speed code cannot express an arbitrary one.
DeviceControlBlock ControlBlockFromTermios(const termios& settings, uint32_t rate) {
    DeviceControlBlock block;
    block.BaudRate = rate;
    block.Flags = dcb::fBinary;
    switch (settings.c_cflag & CSIZE) {
    case CS5:
        block.ByteSize = 5;
        break;
    case CS6:
        block.ByteSize = 6;
        break;
    case CS7:
        block.ByteSize = 7;
        break;
    default:
        block.ByteSize = 8;
        break;
    }
    // Without PARENB, Parity keeps its initial 0, which is NOPARITY, whatever PARODD and CMSPAR
    // hold.
    if (settings.c_cflag & PARENB) {
        const bool odd = settings.c_cflag & PARODD;
        if (settings.c_cflag & CMSPAR)
            block.Parity = odd ? MARKPARITY : SPACEPARITY;
        else
            block.Parity = odd ? ODDPARITY : EVENPARITY;
    }
    // Mirrors ApplyFraming: CSTOPB with CS5 reads as 1.5 stop bits, with any other size as 2.
    if (settings.c_cflag & CSTOPB) block.StopBits = block.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS;
    // CRTSCTS covers both directions, so it yields two settings: 0x0004 for CTS output flow and 2
    // << 12 for RTS handshake, together 0x2004.
    if (settings.c_cflag & CRTSCTS)
        block.Flags |= dcb::fOutxCtsFlow | (RTS_CONTROL_HANDSHAKE << dcb::fRtsControlShift);
    if (settings.c_iflag & IXON) block.Flags |= dcb::fOutX;
    if (settings.c_iflag & IXOFF) block.Flags |= dcb::fInX;
    block.XonChar = static_cast<char>(settings.c_cc[VSTART]);
    block.XoffChar = static_cast<char>(settings.c_cc[VSTOP]);
    return block;
}

} // namespace platform
