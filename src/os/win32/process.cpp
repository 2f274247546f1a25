// process.cpp - CreateProcess with a pipe on the child's stdin, and PATH look-ups.
#include "os/files.h"
#include "os/process.h"
#include "os/win32/process.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

struct ChildProcess {
    HANDLE process = nullptr;
    HANDLE input = nullptr;  // our end of the child's stdin
};

std::string quoteWindowsArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    // Backslashes are literal unless a quote follows them: then each one is doubled, and
    // the quote itself is escaped (inside the text) or closes the argument (at its end).
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

static std::string lastErrorText() {
    char text[256] = {};
    DWORD code = GetLastError();
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                        0, text, sizeof text, nullptr))
        snprintf(text, sizeof text, "error %lu", code);
    std::string message = text;
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

ChildProcess* startProcessWithInput(const std::vector<std::string>& argv, std::string* reason) {
    if (argv.empty()) {
        *reason = "no program to start";
        return nullptr;
    }
    std::string commandLine;
    for (const std::string& argument : argv) {
        if (!commandLine.empty()) commandLine += ' ';
        commandLine += quoteWindowsArgument(argument);
    }
    // The child's end of the pipe is inherited; ours is not, so that the child sees the end
    // of its input when we close it.
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE childEnd = nullptr, ourEnd = nullptr;
    if (!CreatePipe(&childEnd, &ourEnd, &inheritable, 1 << 20)) {
        *reason = "cannot make a pipe: " + lastErrorText();
        return nullptr;
    }
    SetHandleInformation(ourEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childEnd;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started = {};
    std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back('\0');
    // No application name: CreateProcess takes the program from the command line, and a
    // bare name is looked up the usual way (".exe" added).
    // A process group of its own: the console's Ctrl+C is ours to handle, not the child's.
    BOOL ok = CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, TRUE,
                             CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &started);
    if (!ok) *reason = "cannot start " + argv[0] + ": " + lastErrorText();
    CloseHandle(childEnd);
    if (!ok) {
        CloseHandle(ourEnd);
        return nullptr;
    }
    CloseHandle(started.hThread);
    ChildProcess* child = new ChildProcess;
    child->process = started.hProcess;
    child->input = ourEnd;
    return child;
}

bool writeToProcess(ChildProcess* child, const void* bytes, size_t size) {
    if (!child || !child->input) return false;
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        DWORD chunk = size > (1u << 30) ? (1u << 30) : (DWORD)size, written = 0;
        // A child that has closed its input, or ended, breaks the pipe: the write fails.
        if (!WriteFile(child->input, at, chunk, &written, nullptr) || written == 0) return false;
        at += written;
        size -= written;
    }
    return true;
}

int finishProcess(ChildProcess* child, std::string* failure) {
    if (!child) return -1;
    if (child->input) CloseHandle(child->input);
    DWORD code = (DWORD)-1;
    bool waited = WaitForSingleObject(child->process, INFINITE) == WAIT_OBJECT_0 &&
                  GetExitCodeProcess(child->process, &code);
    std::string why = waited ? "" : "could not be waited for: " + lastErrorText();
    CloseHandle(child->process);
    delete child;
    if (!waited) {
        if (failure) *failure = why;
        return -1;
    }
    if (code != 0 && failure) {
        char words[64];
        // Codes from 0xC0000000 up are the system's exceptions: a crash, not a status.
        if (code >= 0xC0000000u) snprintf(words, sizeof words, "crashed (exception 0x%08lX)", code);
        else snprintf(words, sizeof words, "exited with status %lu", code);
        *failure = words;
    }
    return (int)code;
}

static bool isFile(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

static std::vector<std::string> splitList(const char* text) {
    std::vector<std::string> items;
    std::string item;
    for (const char* c = text ? text : "";; ++c) {
        if (*c == ';' || *c == '\0') {
            if (!item.empty()) items.push_back(item);
            item.clear();
            if (*c == '\0') break;
        } else {
            item += *c;
        }
    }
    return items;
}

std::string findProgram(const char* name) {
    std::string program = name ? name : "";
    if (program.empty() || program.find_first_of("/\\:") != std::string::npos) return "";
    std::vector<std::string> extensions = {""};
    if (program.find('.') == std::string::npos) {
        const char* pathExt = getenv("PATHEXT");
        extensions = splitList(pathExt && *pathExt ? pathExt : ".COM;.EXE;.BAT;.CMD");
    }
    for (const std::string& folder : splitList(getenv("PATH"))) {
        std::string base = folder;
        if (base.back() != '\\' && base.back() != '/') base += '\\';
        for (const std::string& extension : extensions)
            if (isFile(base + program + extension)) return base + program + extension;
    }
    return "";
}
