#pragma once
// The one check for a file the user named (the settings file, the session log, a file to send): it is
// opened only when it is a regular file, and the open never blocks, so a FIFO, a folder or a device
// given in its place (`mkfifo f`, `/dev/zero`, `.`) is refused with a reason instead of hanging the
// program or feeding it endless bytes.
//
// Threading: any thread.

#include "platform/runtime/unique_fd.h"

#include <cerrno>
#include <string>
#include <sys/types.h>

namespace platform {

struct UserFile {
    UniqueFd fd;             // open, in blocking mode again, when the file could be used
    int error = 0;           // errno of a failed open (ENOENT: there is no such file)
    bool notRegular = false; // it exists, but as a folder, a FIFO, a device or a socket

    bool Opened() const { return fd.valid(); }
    bool Missing() const { return error == ENOENT; }
    // Why it could not be used, as a user reads it: "not a regular file" or the system's text.
    std::string Problem() const;
};

// Opens path with flags (O_RDONLY, or O_WRONLY with O_CREAT and O_APPEND; never O_TRUNC, which would
// empty a file before it was checked) and mode for a file it creates.
UserFile OpenUserFile(const std::string& path, int flags, mode_t mode = 0644);

// Whether two names are the same file (one device and inode); false when either does not exist.
bool SameFile(const std::string& first, const std::string& second);

} // namespace platform
