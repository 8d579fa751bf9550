#pragma once
// The Linux serial line as a byte transport: termios for the line settings, the tty ioctls for the
// modem lines, the break and the transmitter, and for a parity-checked line the error marks in the
// byte stream (PARMRK). Modem-line changes come from a ModemWatcher where the driver has TIOCMIWAIT;
// elsewhere the comm driver polls. Line errors a plain raw line cannot mark come from the driver's
// counters (TIOCGICOUNT), looked at after each read.
//
// Threading: as every transport (byte_transport.h); the watcher calls the sink from its own thread.

#include "platform/device/byte_transport.h"
#include "platform/device/kernel_termios.h"
#include "platform/device/line_ioctls.h"
#include "platform/device/marked_input.h"
#include "platform/device/modem_watcher.h"
#include "platform/runtime/unique_fd.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class TermiosTransport final : public ByteTransport {
  public:
    // Takes over an open, exclusively locked tty and makes it raw; null with *error set when it cannot.
    static std::unique_ptr<TermiosTransport> Adopt(UniqueFd tty, int* error);
    // Stops the watcher; restores the saved termios unless the line was lost.
    ~TermiosTransport() override;

    int Start(TransportSink& sink) override;
    int PollDescriptor() const override { return tty_.get(); }
    TransportReceived Receive(std::span<uint8_t> buffer) override;
    int Send(std::span<const uint8_t> bytes, size_t* sent) override;
    int Configure(const DeviceControlBlock& block) override;
    DeviceControlBlock InitialSettings() const override { return initial_; }
    bool HasModemLines() const override { return hasModemLines_; }
    int SetModemLine(ModemLine line, bool on) override;
    int GetModemStatus(uint32_t& modemStatus) override;
    bool NotifiesModemChanges() const override { return watcherWorks_.load(); }
    int SetRtsToggle(bool on) override;
    int SetBreak(bool on) override;
    int SuspendOutput(bool suspended) override;
    int Flush(bool input, bool output) override;
    int OutputQueued(size_t& bytes) override;
    bool TransmitterEmpty() override;

  private:
    explicit TermiosTransport(UniqueFd tty);
    int MakeRawLine();
    uint32_t CollectCounters();

    UniqueFd tty_;
    kernel_termios::SavedSettings saved_;
    bool restoreOnClose_ = false;
    bool hungUp_ = false;
    DeviceControlBlock initial_;

    bool hasModemLines_ = false;
    bool hasCounters_ = false;
    bool hasTransmitterStatus_ = false;
    std::atomic<bool> watcherWorks_{false};
    bool rs485_ = false;

    MarkedInputOptions decodeOptions_;
    bool marksInBand_ = false; // INPCK|PARMRK on the tty; else plain raw plus the counters
    MarkedInputDecoder decoder_;
    std::vector<uint8_t> raw_;
    std::string decoded_;
    line_ioctls::LineCounters counters_;

    std::unique_ptr<ModemWatcher> watcher_;
};

} // namespace platform
