// EComPort in English: run with LANGUAGE empty and LC_ALL=C.UTF-8.
#include "serial/com_error.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(EComPortEnglish, ACodeAloneCarriesItsTextAndNoSystemNumber) {
    const EComPort error(14);
    EXPECT_EQ(error.Code(), 14);
    EXPECT_EQ(error.WinCode(), -1);
    EXPECT_STREQ(error.what(), "Cannot set property while connected");
}

// On Linux 2 is ENOENT and EBADF is 9, so the number in the suffix and the strerror text after it
// describe the same error.
TEST(EComPortEnglish, ASystemNumberAddsTheSuffixAndTheSystemsDescription) {
    const EComPort error(1, 2);
    EXPECT_EQ(error.Code(), 1);
    EXPECT_EQ(error.WinCode(), 2);
    EXPECT_EQ(std::string(error.what()),
              std::string("Unable to open com port (win error code: 2) ") + std::strerror(ENOENT));
    EXPECT_EQ(std::string(EComPort(10, EBADF).what()),
              std::string("ClearCommError function failed (win error code: 9) ") + std::strerror(EBADF));
    // A number the system knows nothing about still gives a message.
    EXPECT_TRUE(
        std::string(EComPort(23, 99999).what()).starts_with("Registry error (win error code: 99999) "));
}

TEST(EComPortEnglish, EveryCodeHasItsEnglishText) {
    // The text of a code sits at index code - 1, so expected[4] belongs to code 5. Order matters,
    // and there must be an entry for each code up to kComEngineMessageCount, because the loop
    // below indexes the table by that count.
    const char* const expected[] = {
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
    for (int code = 1; code <= kComEngineMessageCount; ++code) {
        EXPECT_EQ(ComEngineMessage(code), expected[code - 1]) << code;
        EXPECT_STREQ(EComPort(code).what(), expected[code - 1]) << code;
    }
    // Numbers just outside the range, 0 and 24, give an empty text and no exception.
    EXPECT_EQ(ComEngineMessage(0), "");
    EXPECT_EQ(ComEngineMessage(24), "");
    // Copying into a plain runtime_error slices off whatever EComPort adds, so this holds only if
    // the full text is stored in the base class. Code that catches or copies the error by its base
    // type relies on that.
    EXPECT_TRUE(std::runtime_error(EComPort(5)).what() == std::string("PurgeComm function failed"));
}

} // namespace
