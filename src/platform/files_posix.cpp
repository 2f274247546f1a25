// files_posix.cpp - where the executable lives, and whether a file can be read (POSIX).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/platform.h"

std::string executableDirectory() {
    // Linux names the running image here; elsewhere the link is missing and the caller
    // falls back to its other places.
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    std::string executable(path, size_t(length));
    const size_t slash = executable.find_last_of('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : executable.substr(0, slash);
}

bool readableFile(const char* path) {
    // O_NONBLOCK: a FIFO under the name must not stall the check. Only a regular file will
    // do: reading a FIFO or a device would hang or never end.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    const bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    return ok;
}
