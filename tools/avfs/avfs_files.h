// avfs_files.h - the few file operations avfs makes: the system calls in one file per system
// (avfs_files_posix.cpp, avfs_files_win32.cpp), what is alike on both in avfs_files.cpp.
// Paths are UTF-8 strings on both; failures are false with a one-line reason that names the
// path.
//
// avfs has a file layer of its own rather than the show's platform layer: the data build
// runs it before the show is compiled, it must not pull in the window and sound libraries
// that the platform library brings, and what it needs (a folder held open while entries
// are written into it, exclusive creation beside the destination, replacing renames) is no
// business of the show's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The program's arguments as UTF-8 (on Windows from the wide command line, so that names
// outside the console's code page arrive whole).
std::vector<std::string> commandLineArguments(int argc, char** argv);

// `path` split at its last separator: the folder ("." when there is none; a root keeps its
// separator) and the name after it (empty when the path ends in a separator).
void splitPath(const std::string& path, std::string* folder, std::string* name);

// Whether the system would take `name` as a plain file directly in a folder. The caller has
// already refused separators, control bytes, "." and ".."; on Windows this also refuses the
// names that open devices wherever they are (CON, NUL, COM1, ... with any extension) and
// names the system would silently change (a trailing dot or blank) or refuse.
bool systemTakesFileName(const std::string& name);

// Handles are a descriptor on POSIX and a HANDLE on Windows; -1 when there is none.
using FileHandleValue = intptr_t;

// A regular file open for reading. Anything else (a folder, a FIFO or pipe, a device) is
// refused when opening, without waiting on it, with what it is in the reason
// ("PATH: is a directory, not a regular file").
class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();
    bool open(const std::string& path, std::string* error);
    uint64_t size() const { return size_; }
    // Exactly `count` bytes at `offset`, or false ("PATH: read error[: reason]").
    bool readAt(uint64_t offset, unsigned char* out, size_t count, std::string* error) const;

private:
    FileHandleValue handle_ = -1;
    uint64_t size_ = 0;
    std::string path_;
};

// A folder that new files are made in, held open so that it stays the same folder while
// they are written (it cannot be swapped for another under its name meanwhile).
class OutputFolder {
public:
    OutputFolder() = default;
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    ~OutputFolder();
    // With `create`, the folder is made first when it is missing (not its parents).
    bool open(const std::string& path, bool create, std::string* error);
    const std::string& path() const { return path_; }

private:
    friend class PendingFile;
    FileHandleValue handle_ = -1;
    std::string path_;
};

// A new file inside a folder that becomes `name` only when complete, by a rename that
// replaces what is there: an existing file, symbolic link or hard link under that name is
// replaced, never written through, and an interrupted write leaves nothing half done under
// the real name. Until committed, the temporary file is removed with the object.
class PendingFile {
public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();
    // `shownName` is how failures name the destination.
    bool create(const OutputFolder& folder, const std::string& name, const std::string& shownName,
                std::string* error);
    bool write(const unsigned char* data, size_t count, std::string* error);
    bool commit(std::string* error);

private:
    void discard();
    // The system's part, the reasons in its words without a path.
    // A new file `name` in the folder, failing on anything already there (a link included):
    // its handle, or -1 with `taken` telling whether the name was in use.
    static FileHandleValue createNewIn(const OutputFolder& folder, const std::string& name,
                                       bool* taken, std::string* reason);
    static unsigned long processId();
    static bool closeWritten(FileHandleValue handle, std::string* reason);
    static void removeIn(const OutputFolder& folder, const std::string& name);
    // `from` renamed to `to` in the folder in one step, replacing what `to` is.
    static bool replaceIn(const OutputFolder& folder, const std::string& from,
                          const std::string& to, std::string* reason);
    const OutputFolder* folder_ = nullptr;
    std::string name_, shownName_, temporary_;
    FileHandleValue handle_ = -1;
};
