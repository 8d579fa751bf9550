// Only these two headers: <asm/termbits.h> and glibc's <termios.h> cannot share a translation unit.
#include "platform/device/kernel_termios.h"

#include <asm/termbits.h>
#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>

namespace platform::kernel_termios {

// Save and Restore copy sizeof(termios2) bytes to and from the array, so a kernel record larger
// than 64 bytes must stop the build here instead of overrunning it.
static_assert(sizeof(termios2) <= sizeof(SavedSettings::bytes));

namespace {

int Get(int fd, termios2& settings) {
    return ioctl(fd, TCGETS2, &settings) == 0 ? 0 : errno;
}
int Set(int fd, const termios2& settings) {
    return ioctl(fd, TCSETS2, &settings) == 0 ? 0 : errno;
}

} // namespace

int Save(int fd, SavedSettings& saved) {
    termios2 settings{};
    if (int error = Get(fd, settings)) return error;
    std::memcpy(saved.bytes, &settings, sizeof settings);
    return 0;
}

int Restore(int fd, const SavedSettings& saved) {
    termios2 settings{};
    std::memcpy(&settings, saved.bytes, sizeof settings);
    // Cleared on the way out rather than in Save, so the saved bytes stay an exact copy.
    settings.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    return Set(fd, settings);
}

int SetArbitraryRate(int fd, uint32_t rate) {
    termios2 settings{};
    if (int error = Get(fd, settings)) return error;
    // The input rate field is the output mask shifted by IBSHIFT. Both are emptied first, because
    // BOTHER OR-ed onto a leftover rate code would form a different code.
    settings.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    settings.c_ispeed = rate;
    settings.c_ospeed = rate;
    if (int error = Set(fd, settings)) return error;
    // This overwrites the request with what the kernel holds. If 250000 was asked for and 249600
    // came back, the result is EINVAL and the line stays at 249600.
    if (int error = Get(fd, settings)) return error;
    return settings.c_ospeed == rate && settings.c_ispeed == rate ? 0 : EINVAL;
}

int ReadOutputRate(int fd, uint32_t& rate) {
    termios2 settings{};
    if (int error = Get(fd, settings)) return error;
    rate = settings.c_ospeed;
    return 0;
}

int ReadInputRate(int fd, uint32_t& rate) {
    termios2 settings{};
    if (int error = Get(fd, settings)) return error;
    rate = settings.c_ispeed;
    return 0;
}

} // namespace platform::kernel_termios
