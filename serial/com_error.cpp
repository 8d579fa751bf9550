/*
 * Turns the engine's numeric error codes into exception texts. The message table is translated
 * once, on first use, and then only read; an EComPort built with a system code also gets that code
 * and the system's own text appended.
 */
#include "serial/com_error.h"

#include "platform/runtime/system_error_text.h"
#include "platform/runtime/translations.h"

#include <array>
#include <mutex>

namespace {

constexpr const char* kTextDomain = "comengine";
// The text is also the lookup key for its translation; the spaces at both ends separate the
// message from the system text.
constexpr const char* kWinCodeSuffix = " (win error code: %d) ";

// The position is the code minus one, so entry 18 is the link registration error. Entries must
// keep their order; too few would still compile and leave null pointers at the end.
constexpr std::array<const char*, kComEngineMessageCount> kMessageIds{
    "Unable to open com port",
    "WriteFile function failed",
    "ReadFile function failed",
    "Invalid Async parameter",
    "PurgeComm function failed",
    "Unable to get async status",
    "SetCommState function failed",
    "SetCommTimeouts failed",
    "SetupComm function failed",
    "ClearCommError function failed",
    "GetCommModemStatus function failed",
    "EscapeCommFunction function failed",
    "TransmitCommChar function failed",
    "Cannot set property while connected",
    "EnumPorts function failed",
    "Failed to store settings",
    "Failed to load settings",
    "Link (un)registration failed",
    "Cannot change led state if ComPort is selected",
    "Cannot wait for event if event thread is created",
    "WaitForEvent method failed",
    "A component is linked to OnRxBuf event",
    "Registry error",
};

std::once_flag messagesOnce;
std::array<std::string, kComEngineMessageCount> messages;

void FillMessages() {
    for (size_t i = 0; i < kMessageIds.size(); ++i)
        messages[i] = platform::Translate(kTextDomain, kMessageIds[i]);
}

// Untranslated, code 2 with system code 5 gives "WriteFile function failed (win error code: 5) "
// followed by the system text. A translation without "%d" is kept, just without the number.
std::string WithWinCode(int32_t code, int32_t winCode) {
    std::string suffix = platform::Translate(kTextDomain, kWinCodeSuffix);
    // Replaced as text, not used as a format: a catalogue must not be able to break the message.
    if (size_t at = suffix.find("%d"); at != std::string::npos)
        suffix.replace(at, 2, std::to_string(winCode));
    return ComEngineMessage(code) + suffix + platform::SystemErrorText(winCode);
}

} // namespace

void InitComEngineMessages() {
    // Concurrent first callers wait until the table is full; if filling raises, the next call
    // tries again.
    std::call_once(messagesOnce, FillMessages);
}

const std::string& ComEngineMessage(int32_t code) {
    static const std::string none;
    InitComEngineMessages();
    // Codes start at 1; one outside the table gives an empty text, while ComEngineMessageId gives
    // null.
    return code >= 1 && code <= kComEngineMessageCount ? messages[static_cast<size_t>(code - 1)] : none;
}

const char* ComEngineMessageId(int32_t code) {
    return code >= 1 && code <= kComEngineMessageCount ? kMessageIds[static_cast<size_t>(code - 1)] : nullptr;
}

EComPort::EComPort(int32_t code) : std::runtime_error(ComEngineMessage(code)), code_(code), winCode_(-1) {}

EComPort::EComPort(int32_t code, int32_t winCode)
    : std::runtime_error(WithWinCode(code, winCode)), code_(code), winCode_(winCode) {}
