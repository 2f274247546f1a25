// avfs_files_win32.cpp - avfs's file operations on Win32: wide-character paths throughout
// (UTF-8 inside the program), positioned reads, and new files made beside their
// destination and moved over it with MoveFileExW.
#include "avfs_files.h"

#include <windows.h>
// shellapi.h needs the types windows.h defines first.
#include <shellapi.h>

#include <cstring>

static std::wstring wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           (int)text.size(), nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring out(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), (int)text.size(), &out[0],
                        length);
    return out;
}

static std::string utf8(const wchar_t* text, int count) {
    if (count <= 0) return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, count, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string out(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, count, &out[0], length, nullptr, nullptr);
    return out;
}

// The system's words for an error code, without the full stop and line end they come with.
static std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, (LPWSTR)&text, 0, nullptr);
    std::string message = length ? utf8(text, (int)length) : std::string();
    if (text) LocalFree(text);
    while (!message.empty() && strchr(" .\r\n", message.back())) message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : message;
}

// Callers read GetLastError() before building `what`, which may allocate.
static std::string failed(const std::string& what, DWORD code) {
    return what + ": " + systemMessage(code);
}

// A path that could not be made wide (not UTF-8) names nothing that exists.
static bool widePath(const std::string& path, std::wstring* out, std::string* error) {
    *out = wide(path);
    if (!out->empty()) return true;
    *error = path.empty() ? std::string("an empty path") : path + ": not a valid UTF-8 path";
    return false;
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i) out.push_back(utf8(arguments[i], (int)wcslen(arguments[i])));
    LocalFree(arguments);
    return out;
}

void splitPath(const std::string& path, std::string* folder, std::string* name) {
    const bool drive = path.size() >= 2 && path[1] == ':';
    const size_t separator = path.find_last_of("/\\");
    if (separator == std::string::npos) {
        // "C:name" is a name in the current folder of drive C.
        *folder = drive ? path.substr(0, 2) : ".";
        *name = drive ? path.substr(2) : path;
        return;
    }
    const bool root = separator == 0 || (drive && separator == 2);
    *folder = path.substr(0, root ? separator + 1 : separator);
    *name = path.substr(separator + 1);
}

bool systemTakesFileName(const std::string& name) {
    if (wide(name).empty()) return false;  // not UTF-8: no wide name to give it
    if (name.find_first_of("<>\"|?*") != std::string::npos) return false;
    if (name.back() == '.' || name.back() == ' ') return false;  // Windows would drop them
    // CON, PRN, AUX, NUL, COM1..9 and LPT1..9 name devices in every folder, whatever
    // follows a dot and with blanks before it.
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = (char)toupper((unsigned char)c);
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" ||
        stem == "CONOUT$")
        return false;
    if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
        stem[3] >= '1' && stem[3] <= '9')
        return false;
    return true;
}

static HANDLE handleOf(FileHandleValue value) { return (HANDLE)value; }
static const FileHandleValue noHandle = (FileHandleValue)INVALID_HANDLE_VALUE;
static_assert(noHandle == -1, "a missing handle is -1 on both systems");

static bool isFolder(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// ---- reading -------------------------------------------------------------------------------

InputFile::~InputFile() {
    if (handle_ != noHandle) CloseHandle(handleOf(handle_));
}

// Backup semantics let a folder open too, so that it is named as such instead of meeting
// "access denied". A device or pipe is refused by its type, before anything is read.
bool InputFile::open(const std::string& path, std::string* error) {
    path_ = path;
    std::wstring name;
    if (!widePath(path, &name, error)) return false;
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = failed(path, GetLastError());
        return false;
    }
    const DWORD type = GetFileType(file);
    const char* kind = type == FILE_TYPE_CHAR   ? "a character device"
                       : type == FILE_TYPE_PIPE ? "a pipe"
                       : type != FILE_TYPE_DISK ? "not a regular file"
                       : isFolder(file)         ? "a directory"
                                                : nullptr;
    LARGE_INTEGER size = {};
    if (!kind && !GetFileSizeEx(file, &size)) {
        *error = failed(path, GetLastError());
        CloseHandle(file);
        return false;
    }
    if (kind) {
        *error = path + ": is " + kind + ", not a regular file";
        CloseHandle(file);
        return false;
    }
    handle_ = (FileHandleValue)file;
    size_ = uint64_t(size.QuadPart);
    return true;
}

bool InputFile::readAt(uint64_t offset, unsigned char* out, size_t count,
                       std::string* error) const {
    while (count > 0) {
        OVERLAPPED at = {};
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        const DWORD wanted = DWORD(count < (1u << 30) ? count : (1u << 30));
        DWORD got = 0;
        const BOOL ok = ReadFile(handleOf(handle_), out, wanted, &got, &at);
        if (!ok || got == 0) {
            const DWORD code = ok ? ERROR_HANDLE_EOF : GetLastError();
            *error = path_ + ": read error" +
                     (code == ERROR_HANDLE_EOF ? "" : ": " + systemMessage(code));
            return false;
        }
        out += got, count -= got, offset += got;
    }
    return true;
}

// ---- writing -------------------------------------------------------------------------------

OutputFolder::~OutputFolder() {
    if (handle_ != noHandle) CloseHandle(handleOf(handle_));
}

// Held open without FILE_SHARE_DELETE: nobody can rename or remove the folder, and so put
// another in its place, until avfs is done with it.
bool OutputFolder::open(const std::string& path, bool create, std::string* error) {
    path_ = path;
    std::wstring name;
    if (!widePath(path, &name, error)) return false;
    if (create && !CreateDirectoryW(name.c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
        *error = failed(path, GetLastError());
        return false;
    }
    HANDLE folder = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        *error = failed(path, GetLastError());
        return false;
    }
    if (!isFolder(folder)) {
        *error = failed(path, ERROR_DIRECTORY);
        CloseHandle(folder);
        return false;
    }
    handle_ = (FileHandleValue)folder;
    return true;
}

// The wide path of `name` inside the folder.
static std::wstring inside(const OutputFolder& folder, const std::string& name) {
    std::wstring path = wide(folder.path());
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/' && path.back() != L':')
        path += L'\\';
    return path + wide(name);
}

FileHandleValue PendingFile::createNewIn(const OutputFolder& folder, const std::string& name,
                                         bool* taken, std::string* reason) {
    // CREATE_NEW fails on anything already under the name, a link included.
    HANDLE file = CreateFileW(inside(folder, name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return (FileHandleValue)file;
    const DWORD code = GetLastError();
    *taken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    *reason = systemMessage(code);
    return noHandle;
}

unsigned long PendingFile::processId() { return GetCurrentProcessId(); }

void PendingFile::removeIn(const OutputFolder& folder, const std::string& name) {
    DeleteFileW(inside(folder, name).c_str());
}

bool PendingFile::write(const unsigned char* data, size_t count, std::string* error) {
    while (count > 0) {
        const DWORD wanted = DWORD(count < (1u << 30) ? count : (1u << 30));
        DWORD written = 0;
        if (!WriteFile(handleOf(handle_), data, wanted, &written, nullptr) || written == 0) {
            const DWORD code = written == 0 ? GetLastError() : ERROR_WRITE_FAULT;
            *error = failed(shownName_ + ": write error", code);
            return false;
        }
        data += written, count -= written;
    }
    return true;
}

bool PendingFile::closeWritten(FileHandleValue handle, std::string* reason) {
    if (CloseHandle(handleOf(handle))) return true;
    const DWORD code = GetLastError();
    if (reason) *reason = systemMessage(code);
    return false;
}

// rename() will not replace an existing file on Windows; MoveFileExW does, in one step, and
// replaces a link under the name rather than writing through it.
bool PendingFile::replaceIn(const OutputFolder& folder, const std::string& from,
                            const std::string& to, std::string* reason) {
    if (MoveFileExW(inside(folder, from).c_str(), inside(folder, to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD code = GetLastError();
    *reason = systemMessage(code);
    return false;
}
