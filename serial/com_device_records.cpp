/*
 * Translates a port's settings into the records its device takes. One function packs line, parity
 * and flow-control settings into a control block, the other copies the timeouts; neither keeps
 * state or touches the device.
 */
#include "serial/com_device_records.h"

#include "serial/com_port.h"
#include "serial/com_strings.h"

#include <algorithm>

namespace dcb = platform::dcb;

platform::DeviceControlBlock BuildDeviceControlBlock(const TCustomComPort& port) {
    const TComParity& parity = port.Parity();
    const TComFlowControl& flow = port.FlowControl();
    // Replacement counts only while parity is checked; otherwise both the fErrorChar flag and the
    // replacement character stay zero.
    const bool replaceBadBytes = parity.Check() && parity.Replace();

    platform::DeviceControlBlock block{};
    block.DCBlength = 28;
    // The custom rate is used only when brCustom is selected; any other choice goes through
    // BaudRateValue.
    block.BaudRate = static_cast<uint32_t>(port.BaudRate() == brCustom ? port.CustomBaudRate()
                                                                       : BaudRateValue(port.BaudRate()));
    uint32_t flags = dcb::fBinary;
    if (parity.Check()) flags |= dcb::fParity;
    if (flow.OutCTSFlow()) flags |= dcb::fOutxCtsFlow;
    if (flow.OutDSRFlow()) flags |= dcb::fOutxDsrFlow;
    // DTR and RTS control are multi-bit fields: the value is shifted into place, and the mask
    // keeps it from spilling into neighbouring flags.
    flags |= (static_cast<uint32_t>(flow.ControlDTR()) << dcb::fDtrControlShift) & dcb::fDtrControlMask;
    if (flow.DSRSensitivity()) flags |= dcb::fDsrSensitivity;
    if (flow.TxContinueOnXoff()) flags |= dcb::fTXContinueOnXoff;
    if (flow.XonXoffOut()) flags |= dcb::fOutX;
    if (flow.XonXoffIn()) flags |= dcb::fInX;
    if (replaceBadBytes) flags |= dcb::fErrorChar;
    if (port.DiscardNull()) flags |= dcb::fNull;
    flags |= (static_cast<uint32_t>(flow.ControlRTS()) << dcb::fRtsControlShift) & dcb::fRtsControlMask;
    block.Flags = flags;

    // The limits are 16-bit: a queue past 256 KiB would otherwise wrap to a tiny limit.
    const int32_t limit = std::clamp(port.Buffer().InputSize() / 4, 0, 0xFFFF);
    // Both limits are a quarter of the input queue: 4096 bytes give 1024, and 262144 give 65536,
    // clamped to 65535.
    block.XonLim = static_cast<uint16_t>(limit);
    block.XoffLim = static_cast<uint16_t>(limit);
    // The setting counts up from five data bits, so a value of 3 gives 8.
    block.ByteSize = static_cast<uint8_t>(5 + port.DataBits());
    block.Parity = static_cast<uint8_t>(parity.Bits());
    block.StopBits = static_cast<uint8_t>(port.StopBits());
    block.XonChar = flow.XonChar();
    block.XoffChar = flow.XoffChar();
    block.ErrorChar = replaceBadBytes ? parity.ReplaceChar() : 0;
    block.EofChar = 0;
    block.EvtChar = port.EventChar();
    return block;
}

platform::CommTimeouts BuildCommTimeouts(const TComTimeouts& timeouts) {
    platform::CommTimeouts record;
    // The cast works modulo 2^32, which is how -1 turns into 0xFFFFFFFF without a branch of its
    // own.
    record.ReadIntervalTimeout = static_cast<uint32_t>(timeouts.ReadInterval());
    record.ReadTotalTimeoutMultiplier = static_cast<uint32_t>(timeouts.ReadTotalMultiplier());
    record.ReadTotalTimeoutConstant = static_cast<uint32_t>(timeouts.ReadTotalConstant());
    record.WriteTotalTimeoutMultiplier = static_cast<uint32_t>(timeouts.WriteTotalMultiplier());
    record.WriteTotalTimeoutConstant = static_cast<uint32_t>(timeouts.WriteTotalConstant());
    return record;
}
