#pragma once
// EComPort, the one exception of the engine: an engine code (1 to 23, one message each) and the
// system error number (errno; -1 when no system call failed). The messages pass through the text
// domain "comengine"; the table is filled on first use, or earlier by InitComEngineMessages.

#include <cstdint>
#include <stdexcept>
#include <string>

// Engine error codes.
namespace ComErrorCode {
inline constexpr int32_t OpenFailed = 1;
inline constexpr int32_t WriteFailed = 2;
inline constexpr int32_t ReadFailed = 3;
inline constexpr int32_t NoAsyncRecord = 4;
inline constexpr int32_t PurgeFailed = 5;
inline constexpr int32_t AsyncStatusFailed = 6;
inline constexpr int32_t SetStateFailed = 7;
inline constexpr int32_t SetTimeoutsFailed = 8;
inline constexpr int32_t SetupQueuesFailed = 9;
inline constexpr int32_t ClearErrorFailed = 10;
inline constexpr int32_t ModemStatusFailed = 11;
inline constexpr int32_t EscapeFailed = 12;
inline constexpr int32_t TransmitCharFailed = 13;
inline constexpr int32_t ChangeWhileConnected = 14;
inline constexpr int32_t EnumPortsFailed = 15;
inline constexpr int32_t StoreFailed = 16;
inline constexpr int32_t LoadFailed = 17;
inline constexpr int32_t LinkRegistration = 18;
inline constexpr int32_t LampStateLocked = 19;
inline constexpr int32_t EventThreadExists = 20;
inline constexpr int32_t WaitForEventFailed = 21;
inline constexpr int32_t ReceiveLinked = 22;
inline constexpr int32_t RegistryFailed = 23;
} // namespace ComErrorCode
inline constexpr int32_t kComEngineMessageCount = 23;

class EComPort : public std::runtime_error {
  public:
    // A failure that involved no system call: WinCode is -1.
    explicit EComPort(int32_t code);
    // A failed system call: the message carries the number and the system's description of it.
    EComPort(int32_t code, int32_t winCode);

    int32_t Code() const { return code_; }
    int32_t WinCode() const { return winCode_; }

  private:
    int32_t code_;
    int32_t winCode_;
};

// Registers the text domain and fills the message table; runs once, later calls do nothing.
void InitComEngineMessages();

// The (translated) message of an engine code; empty outside 1..23.
const std::string& ComEngineMessage(int32_t code);

// The English text of an engine code as it stands in the catalogue; null outside 1..23.
const char* ComEngineMessageId(int32_t code);
