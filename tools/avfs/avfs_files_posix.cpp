// avfs_files_posix.cpp - avfs's file operations on POSIX: descriptors, positioned reads,
// and new files made relative to a folder descriptor (openat, renameat).
#include "avfs_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Takes the error number as an argument, so callers pass errno as it stood right after the failed
// call.
static std::string failed(const std::string& what, int error) {
    return what + ": " + strerror(error);
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

// "out/a.bin" gives "out" and "a.bin", "/a.bin" gives "/" and "a.bin", and "out/" gives "out" with
// an empty name.
void splitPath(const std::string& path, std::string* folder, std::string* name) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        *folder = ".";
        *name = path;
        return;
    }
    *folder = slash == 0 ? "/" : path.substr(0, slash);
    *name = path.substr(slash + 1);
}

// A name that the file system itself rejects, for its length say, only fails at the rename in
// commit, since the data is written under the temporary name.
bool systemTakesFileName(const std::string&) { return true; }

static const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// ---- reading -------------------------------------------------------------------------------

InputFile::~InputFile() {
    if (handle_ >= 0) close(int(handle_));
}

// O_NONBLOCK: opening a FIFO must not wait for a writer that may never come; it is refused
// right after, like every other special file.
bool InputFile::open(const std::string& path, std::string* error) {
    path_ = path;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = failed(path, errno);
        return false;
    }
    struct stat info;
    // Asks the open descriptor rather than the path, so the file checked is the one that will be
    // read even if the name is given to another meanwhile.
    if (fstat(fd, &info) != 0) {
        *error = failed(path, errno);
        close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = path + ": is " + kindOf(info.st_mode) + ", not a regular file";
        close(fd);
        return false;
    }
    // Set only once every check has passed; the refusals above close fd themselves, so the
    // destructor has nothing of theirs to close.
    handle_ = fd;
    size_ = uint64_t(info.st_size);
    return true;
}

bool InputFile::readAt(uint64_t offset, unsigned char* out, size_t count,
                       std::string* error) const {
    while (count > 0) {
        // pread may return fewer bytes than asked, so the loop goes on from where it stopped. It
        // leaves the descriptor's own position alone.
        const ssize_t n = pread(int(handle_), out, count, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended before `count` bytes were read. errno is not set then, so the
        // message carries no reason.
        if (n <= 0) {
            *error = path_ + ": read error" + (n < 0 ? std::string(": ") + strerror(errno) : "");
            return false;
        }
        out += n, count -= size_t(n), offset += uint64_t(n);
    }
    return true;
}

// ---- writing -------------------------------------------------------------------------------

OutputFolder::~OutputFolder() {
    if (handle_ >= 0) close(int(handle_));
}

bool OutputFolder::open(const std::string& path, bool create, std::string* error) {
    path_ = path;
    // EEXIST also comes back when the name belongs to a plain file; O_DIRECTORY below then refuses
    // it.
    if (create && mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        *error = failed(path, errno);
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = failed(path, errno);
        return false;
    }
    handle_ = fd;
    return true;
}

FileHandleValue PendingFile::createNewIn(const OutputFolder& folder, const std::string& name,
                                         bool* taken, std::string* reason) {
    // The name is resolved against the held descriptor, not the folder's path. The mode, less the
    // umask, is what the finished file keeps, because a rename does not change it.
    const int fd = openat(int(folder.handle_), name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) return fd;
    // Saved first, as the string work below may change errno. EEXIST makes create() try its next
    // number; other errors end its attempts.
    const int code = errno;
    *taken = code == EEXIST;
    *reason = strerror(code);
    return -1;
}

unsigned long PendingFile::processId() { return (unsigned long)getpid(); }

void PendingFile::removeIn(const OutputFolder& folder, const std::string& name) {
    unlinkat(int(folder.handle_), name.c_str(), 0);
}

bool PendingFile::write(const unsigned char* data, size_t count, std::string* error) {
    while (count > 0) {
        const ssize_t n = ::write(int(handle_), data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno, so EIO stands in and the loop cannot spin.
            const int code = n < 0 ? errno : EIO;
            *error = failed(shownName_ + ": write error", code);
            return false;
        }
        data += n, count -= size_t(n);
    }
    return true;
}

// Some file systems report a failed write only at close, which is why commit() checks this before
// renaming. discard() passes a null `reason`.
bool PendingFile::closeWritten(FileHandleValue handle, std::string* reason) {
    if (close(int(handle)) == 0) return true;
    if (reason) *reason = strerror(errno);
    return false;
}

bool PendingFile::replaceIn(const OutputFolder& folder, const std::string& from,
                            const std::string& to, std::string* reason) {
    const int fd = int(folder.handle_);
    // Both names are relative to one folder, so the rename stays within it. On failure `from` is
    // still there, for discard() to remove.
    if (renameat(fd, from.c_str(), fd, to.c_str()) == 0) return true;
    *reason = strerror(errno);
    return false;
}
