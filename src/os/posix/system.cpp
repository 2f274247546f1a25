// system.cpp - files and folders, the search path, the terminal, signals and child
// processes, on POSIX: Linux, and the web page's emulated system. Main thread only, but for
// isPathSeparator and interruptSignal.
#include "os/backend.h"
#include "os/console.h"
#include "os/files.h"
#include "os/process.h"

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

#include "os/text_list.h"

namespace fs = std::filesystem;

// ---- files and folders ---------------------------------------------------------------

bool isPathSeparator(char c) { return c == '/'; }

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

bool replaceFile(const char* from, const char* to, std::string* error) {
    if (rename(from, to) == 0) return true;
    *error = strerror(errno);
    return false;
}

std::string joinPath(const std::string& folder, const char* name) {
    return (fs::path(folder) / name).string();
}

// ---- environment ---------------------------------------------------------------------

std::string findProgram(const char* name) {
    const char* path = getenv("PATH");
    for (std::string dir : splitList(path ? path : "", ':')) {
        if (dir.empty()) dir = ".";
        std::string candidate = joinPath(dir, name);
        if (isRegularFile(candidate.c_str())) return candidate;
    }
    return "";
}

// ---- terminal and signals ------------------------------------------------------------

bool stderrIsTerminal() { return isatty(fileno(stderr)) != 0; }

void attachParentConsole() {}

void ignoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

void ignoreFileSizeLimitSignal() { signal(SIGXFSZ, SIG_IGN); }

static volatile sig_atomic_t interruptedBy = 0;

static void noteInterrupt(int signal) {
    if (!interruptedBy) interruptedBy = signal;
}

void catchInterrupts() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = noteInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking write to the encoder returns, and the loop sees the flag.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int interruptSignal() { return interruptedBy; }

void raiseInterrupt(int signal) { noteInterrupt(signal); }

std::string signalName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGKILL: return "SIGKILL";
    case SIGPIPE: return "SIGPIPE";
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(signal);
    }
}

// ---- processes -----------------------------------------------------------------------
// fork and exec with a pipe on the child's standard input. The child gets a process group
// of its own (the terminal's Ctrl+C is the caller's to handle) and the default signal
// dispositions; an exec that fails comes back through a close-on-exec pipe, so the caller
// learns it at once and in words.

struct ChildProcess {
    pid_t pid;
    FILE* input;
};

ChildProcess* startProcessWithInput(const std::vector<std::string>& argv, std::string* error) {
    if (argv.empty()) {
        *error = "no program";
        return nullptr;
    }
    int input[2], report[2];
    if (pipe(input) != 0) {
        *error = strerror(errno);
        return nullptr;
    }
    if (pipe(report) != 0) {
        *error = strerror(errno);
        close(input[0]);
        close(input[1]);
        return nullptr;
    }
    fcntl(input[1], F_SETFD, FD_CLOEXEC);
    fcntl(report[0], F_SETFD, FD_CLOEXEC);
    fcntl(report[1], F_SETFD, FD_CLOEXEC);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        dup2(input[0], 0);
        close(input[0]);
        execv(args[0], args.data());
        const int failure = errno;
        ssize_t written = write(report[1], &failure, sizeof failure);
        (void)written;
        _exit(127);
    }
    close(input[0]);
    close(report[1]);
    if (pid < 0) {
        *error = strerror(errno);
        close(input[1]);
        close(report[0]);
        return nullptr;
    }
    int failure = 0;
    ssize_t got;
    do got = read(report[0], &failure, sizeof failure);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == (ssize_t)sizeof failure) {
        *error = argv[0] + ": " + strerror(failure);
        close(input[1]);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return nullptr;
    }
    return new ChildProcess{pid, fdopen(input[1], "w")};
}

bool writeToProcess(ChildProcess* child, const void* bytes, size_t size) {
    return child->input && fwrite(bytes, 1, size, child->input) == size &&
           fflush(child->input) == 0;
}

int finishProcess(ChildProcess* child, std::string* failure) {
    if (child->input) fclose(child->input);
    int status = 0;
    pid_t waited;
    do waited = waitpid(child->pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    delete child;
    int result;
    std::string words;
    if (waited < 0) {
        result = -1;
        words = std::string("could not be waited for: ") + strerror(errno);
    } else if (WIFEXITED(status)) {
        result = WEXITSTATUS(status);
        words = "exited with status " + std::to_string(result);
    } else {
        const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        result = 128 + signal;
        words = "was ended by " + signalName(signal);
    }
    if (result != 0 && failure) *failure = words;
    return result;
}
