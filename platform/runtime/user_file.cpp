#include "platform/runtime/user_file.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

std::string UserFile::Problem() const {
    if (notRegular) return "not a regular file";
    return error != 0 ? std::strerror(error) : std::string();
}

UserFile OpenUserFile(const std::string& path, int flags, mode_t mode) {
    UserFile file;
    // Looked at before the open: opening a FIFO for writing without a reader fails with ENXIO, which
    // would tell the user nothing.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        file.notRegular = true;
        return file;
    }
    // Non-blocking, so that what took the name's place since the look cannot hang us either.
    UniqueFd fd(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode));
    if (!fd.valid()) {
        file.error = errno;
        return file;
    }
    if (::fstat(fd.get(), &status) != 0) {
        file.error = errno;
        return file;
    }
    if (!S_ISREG(status.st_mode)) {
        file.notRegular = true;
        return file;
    }
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    file.fd = std::move(fd);
    return file;
}

bool SameFile(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

} // namespace platform
