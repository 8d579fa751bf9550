/*
 * Gives callers one shared device object whose overrides do no work and return EBADF, so code
 * holding a SerialDevice reference needs no separate path for a closed port.
 */
#include "platform/device/serial_device.h"

#include <cerrno>

namespace platform {

namespace {

// The device of a closed port: every call fails as a call on an invalid handle does.
class InvalidSerialDevice final : public SerialDevice {
  public:
    int SetCommState(const DeviceControlBlock&) override { return EBADF; }
    int GetCommState(DeviceControlBlock&) override { return EBADF; }
    int SetCommTimeouts(const CommTimeouts&) override { return EBADF; }
    int GetCommTimeouts(CommTimeouts&) override { return EBADF; }
    int SetupComm(int32_t, int32_t) override { return EBADF; }
    int SetCommMask(uint32_t) override { return EBADF; }
    int GetCommMask(uint32_t&) override { return EBADF; }
    int WaitCommEvent(uint32_t*, Overlapped&) override { return EBADF; }
    // The Overlapped is left untouched and its event is not set, so a caller must check the
    // returned code before waiting on it.
    int ReadFile(void*, uint32_t, uint32_t*, Overlapped&) override { return EBADF; }
    int WriteFile(const void*, uint32_t, uint32_t*, Overlapped&) override { return EBADF; }
    // Returns at once even when asked to wait, and leaves the transferred count unwritten.
    int GetOverlappedResult(Overlapped&, uint32_t&, bool) override { return EBADF; }
    int PurgeComm(uint32_t) override { return EBADF; }
    int ClearCommError(uint32_t&, CommStatus*) override { return EBADF; }
    int GetCommModemStatus(uint32_t&) override { return EBADF; }
    int EscapeCommFunction(uint32_t) override { return EBADF; }
    int TransmitCommChar(char) override { return EBADF; }
};

} // namespace

SerialDevice& InvalidDevice() {
    // Built on the first call, which C++ makes thread-safe; every caller shares this object and
    // must not delete it.
    static InvalidSerialDevice device;
    return device;
}

} // namespace platform
