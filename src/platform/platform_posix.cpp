// platform_posix.cpp - files and folders, the search path, the terminal, signals and child
// processes, on POSIX. Main thread only.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/text_list.h"

namespace fs = std::filesystem;

// ==== files and folders ===============================================================

bool isDirectory(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const char* path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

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

bool makeDirectories(const char* path, std::string* error) {
    std::error_code failure;
    fs::create_directories(path, failure);
    if (isDirectory(path)) return true;
    *error = failure ? failure.message() : "not a directory";
    return false;
}

std::string joinPath(const std::string& folder, const char* name) {
    return (fs::path(folder) / name).string();
}

// ==== environment =====================================================================

std::string findProgram(const char* name) {
    const char* path = getenv("PATH");
    for (std::string dir : splitList(path ? path : "", ':')) {
        if (dir.empty()) dir = ".";
        std::string candidate = joinPath(dir, name);
        if (isRegularFile(candidate.c_str())) return candidate;
    }
    return "";
}

// ==== terminal and signals ============================================================

bool stderrIsTerminal() { return isatty(fileno(stderr)) != 0; }

void ignoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

// ==== processes =======================================================================
// Through /bin/sh, as popen starts its command: each argument single-quoted, with
// embedded quotes closed and escaped.

struct ChildProcess {
    FILE* pipe;
};

static std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

ChildProcess* startProcessWithInput(const std::vector<std::string>& argv, std::string* error) {
    std::string command;
    for (const std::string& arg : argv) command += (command.empty() ? "" : " ") + shellQuote(arg);
    FILE* pipe = popen(command.c_str(), "w");
    if (!pipe) {
        *error = strerror(errno);
        return nullptr;
    }
    return new ChildProcess{pipe};
}

bool writeToProcess(ChildProcess* child, const void* bytes, size_t size) {
    return fwrite(bytes, 1, size, child->pipe) == size;
}

int finishProcess(ChildProcess* child) {
    int status = pclose(child->pipe);
    delete child;
    if (status == -1) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
