#pragma once
// The kernel's own termios (termios2): arbitrary rates and an exact copy of a line's settings. Its
// header clashes with glibc's <termios.h>, so it lives in a translation unit of its own and this
// header mentions neither.

#include <cstdint>

namespace platform::kernel_termios {

// An opaque copy of everything the kernel keeps for a line, rates included.
struct SavedSettings {
    alignas(8) unsigned char bytes[64] = {};
};

int Save(int fd, SavedSettings& saved);
// Puts the saved settings back, but never with HUPCL: a closing program must not drop the lines.
int Restore(int fd, const SavedSettings& saved);

// Sets input and output rate to any value (BOTHER) and reads it back; EINVAL when the driver kept a
// different rate (the kernel answers 0 even when it substituted one).
int SetArbitraryRate(int fd, uint32_t rate);
// The output rate the kernel holds for the line, for named and arbitrary rates alike.
int ReadOutputRate(int fd, uint32_t& rate);
// The input rate the kernel holds for the line (the output rate unless the two were set apart).
int ReadInputRate(int fd, uint32_t& rate);

} // namespace platform::kernel_termios
