#pragma once
// A serial line behind a COM port server as a byte transport: "rfc2217://" with line settings, modem
// lines, break and purge carried by RFC 2217, "tcp://" with bytes only. The comm driver above gives it
// the same queues, events, lamps and lost-line handling as a local line; a closed or reset connection
// is a line that is gone.
//
// What the protocol cannot carry: RS-485 RTS toggle (Configure refuses it with EINVAL), local XON/XOFF
// (ENOTSUP: the driver holds its own output). What the server did not confirm goes to the port's
// notices (port_notices.h) under the port's name.
//
// Threading: as byte_transport.h. One thread of its own gives up on late answers (posting their
// notices) and tells the driver when input waits that the socket does not show (read while a settings
// change waited for its answers).

#include "platform/device/byte_transport.h"
#include "platform/network/com_port_connection.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// A network port name's device: the comm driver over a NetworkTransport with the default options.
std::unique_ptr<SerialDevice> OpenNetworkDevice(const std::string& portName, int* error);

class NetworkTransport final : public ByteTransport {
  public:
    // Connects to the server a network port name names; null with *error set when it cannot (EINVAL
    // for a malformed name, else as ComPortConnection::Open).
    static std::unique_ptr<NetworkTransport> Open(const std::string& portName,
                                                  const ComPortConnectionOptions& options, int* error);
    ~NetworkTransport() override;

    int Start(TransportSink& sink) override;
    int PollDescriptor() const override;
    TransportReceived Receive(std::span<uint8_t> buffer) override;
    int Send(std::span<const uint8_t> bytes, size_t* sent) override;
    int Configure(const DeviceControlBlock& block) override;
    DeviceControlBlock InitialSettings() const override;
    bool HasModemLines() const override;
    int SetModemLine(ModemLine line, bool on) override;
    int GetModemStatus(uint32_t& modemStatus) override;
    bool NotifiesModemChanges() const override { return true; }
    int SetRtsToggle(bool on) override { return on ? EINVAL : 0; }
    int SetBreak(bool on) override;
    int SuspendOutput(bool) override { return ENOTSUP; }
    int Flush(bool input, bool output) override;
    int OutputQueued(size_t& bytes) override;
    bool TransmitterEmpty() override { return true; }

  private:
    NetworkTransport(std::string portName, std::unique_ptr<ComPortConnection> connection);
    // After a call that may have sent a request or left input held: post notices, wake the helper.
    void AfterLineCall();
    void RunHelper();

    const std::string portName_;
    std::unique_ptr<ComPortConnection> connection_;
    TransportSink* sink_ = nullptr;

    std::mutex helperMutex_;
    std::condition_variable helperWake_;
    bool stopping_ = false;
    bool poked_ = false;
    std::thread helper_;
};

} // namespace platform
