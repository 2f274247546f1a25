// platform_posix.cpp - files and folders, the search path, the terminal, signals and child
// processes, on POSIX. Main thread only.
#include "platform/platform.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
