// avfs_files.cpp - what avfs's new files do alike on every system: a temporary name beside
// the destination that no other run takes, the rename over the destination once the file
// is whole, and the removal of what was never committed. The system calls are in
// avfs_files_posix.cpp and avfs_files_win32.cpp.
#include "avfs_files.h"

PendingFile::~PendingFile() { discard(); }

void PendingFile::discard() {
    if (handle_ != -1) closeWritten(handle_, nullptr);
    handle_ = -1;
    if (folder_ && !temporary_.empty()) removeIn(*folder_, temporary_);
    temporary_.clear();
}

bool PendingFile::create(const OutputFolder& folder, const std::string& name,
                         const std::string& shownName, std::string* error) {
    discard();
    folder_ = &folder;
    name_ = name;
    shownName_ = shownName;
    // The process id keeps two runs apart, the counter the files of one run; a name left
    // behind by a run that died is passed over.
    static unsigned counter = 0;
    std::string reason;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = ".avfs-" + std::to_string(processId()) + "-" +
                                      std::to_string(counter++) + ".tmp";
        bool taken = false;
        handle_ = createNewIn(folder, temporary, &taken, &reason);
        if (handle_ != -1) {
            temporary_ = temporary;
            return true;
        }
        if (!taken) break;
    }
    *error = shownName + ": cannot create a temporary file beside it: " + reason;
    return false;
}

bool PendingFile::commit(std::string* error) {
    const FileHandleValue handle = handle_;
    handle_ = -1;
    std::string reason;
    if (!closeWritten(handle, &reason)) {
        *error = shownName_ + ": write error: " + reason;
        return false;
    }
    if (!replaceIn(*folder_, temporary_, name_, &reason)) {
        *error = shownName_ + ": " + reason;
        return false;
    }
    temporary_.clear();
    return true;
}
