// files.cpp - where the executable lives, and whether a file can be read (Win32).
#include <windows.h>

#include <string>
#include <system_error>

#include "os/backend.h"
#include "os/files.h"

std::string executableDirectory() {
    char path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return "";
    std::string executable(path, length);
    const size_t slash = executable.find_last_of("\\/");
    if (slash == std::string::npos) return "";
    return executable.substr(0, slash);
}

bool readableFile(const char* path) {
    // Only a plain disk file will do: a pipe or a device would hang or never end.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileType(file) == FILE_TYPE_DISK;
    CloseHandle(file);
    return ok;
}

bool replaceFile(const char* from, const char* to, std::string* error) {
    // rename() will not replace an existing file on Windows; this does, in one step.
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    *error = std::system_category().message((int)GetLastError());
    return false;
}

bool isPathSeparator(char c) { return c == '/' || c == '\\'; }
