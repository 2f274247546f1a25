// system.cpp - files and folders, the terminal, signals and interrupts, on Win32. Main
// thread only, but for interruptSignal.
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>

#include "os/console.h"
#include "os/files.h"
#include "os/process.h"

// ---- files and folders ---------------------------------------------------------------

bool isDirectory(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool isRegularFile(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

static bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool makeDirectories(const char* path, std::string* error) {
    const std::string whole = path ? path : "";
    // Everything up to the root is taken as there: a drive ("C:\"), a share ("\\host\share\")
    // or nothing for a relative path.
    size_t first = 0;
    if (whole.size() >= 2 && whole[1] == ':') first = 2;
    if (whole.size() >= 2 && isSeparator(whole[0]) && isSeparator(whole[1])) {
        size_t host = whole.find_first_of("/\\", 2);
        size_t share =
            host == std::string::npos ? std::string::npos : whole.find_first_of("/\\", host + 1);
        first = share == std::string::npos ? whole.size() : share;
    }
    DWORD lastError = 0;
    for (size_t at = first; at <= whole.size(); ++at) {
        if (at < whole.size() && !isSeparator(whole[at])) continue;
        std::string prefix = whole.substr(0, at);
        if (prefix.empty() || isSeparator(prefix.back()) || isDirectory(prefix.c_str())) continue;
        if (!CreateDirectoryA(prefix.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            lastError = GetLastError();
    }
    if (isDirectory(whole.c_str())) return true;
    char text[256] = {};
    if (!lastError || !FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, lastError, 0, text, sizeof text, nullptr))
        snprintf(text, sizeof text, "not a directory");
    *error = text;
    while (!error->empty() &&
           (error->back() == '\n' || error->back() == '\r' || error->back() == ' '))
        error->pop_back();
    return false;
}

std::string joinPath(const std::string& folder, const char* name) {
    if (folder.empty()) return name;
    if (isSeparator(folder.back())) return folder + name;
    return folder + "\\" + name;
}

// ---- terminal and signals ------------------------------------------------------------

// Only a console rewrites a line in place; a pipe, a file or the NUL device does not.
// A standard handle that leads somewhere: a file, a pipe or a console.
static bool handleLeadsSomewhere(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void attachParentConsole() {
    const bool out = handleLeadsSomewhere(STD_OUTPUT_HANDLE);
    const bool err = handleLeadsSomewhere(STD_ERROR_HANDLE);
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!out && freopen("CONOUT$", "w", stdout)) setvbuf(stdout, nullptr, _IONBF, 0);
    if (!err && freopen("CONOUT$", "w", stderr)) setvbuf(stderr, nullptr, _IONBF, 0);
}

bool stderrIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// Windows has no broken-pipe signal: a write to a pipe nobody reads fails by itself.
void ignoreBrokenPipes() {}

void ignoreFileSizeLimitSignal() {}  // no such signal: a full disk fails the write itself

// ---- interrupts ----------------------------------------------------------------------
// The console's Ctrl+C, and Ctrl+Break or the closing of the console window, stand in for
// SIGINT and SIGTERM. The handler runs on a thread that the system starts for it.

static std::atomic<int> interruptedBy{0};

static void noteInterrupt(int signal) {
    int none = 0;
    interruptedBy.compare_exchange_strong(none, signal);
}

static BOOL WINAPI consoleEvent(DWORD event) {
    noteInterrupt(event == CTRL_C_EVENT ? SIGINT : SIGTERM);
    // A closing console ends the process once this returns: a few seconds let the main
    // thread stop between two frames and leave its output whole first.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(4000);
    return TRUE;
}

void catchInterrupts() { SetConsoleCtrlHandler(consoleEvent, TRUE); }

int interruptSignal() { return interruptedBy.load(); }

void raiseInterrupt(int signal) { noteInterrupt(signal); }

std::string signalName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    default: return "signal " + std::to_string(signal);
    }
}
