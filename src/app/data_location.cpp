/*
 * Settles which folder the show's data is read from. The candidates are listed in order, the first
 * with a readable data.avfs is handed to setDataDirectory, and music.mp3 is then looked for only
 * there.
 */
#include "app/data_location.h"

#include "os/files.h"

#ifndef KV_INSTALLED_DATA_RELATIVE
#define KV_INSTALLED_DATA_RELATIVE "../share/kordalvimmer"
#endif

static std::string inFolder(const std::string& folder, const char* fileName) {
    // The current folder gives the bare file name; elsewhere a slash is added only if missing.
    if (folder.empty() || folder == ".") return fileName;
    return folder.back() == '/' ? folder + fileName : folder + "/" + fileName;
}

std::vector<std::string> dataSearchPath(const std::string& dataOption) {
    if (!dataOption.empty()) return {dataOption};
    std::vector<std::string> folders;
    const std::string executable = executableDirectory();
    if (!executable.empty()) {
        folders.push_back(executable);
        folders.push_back(inFolder(executable, KV_INSTALLED_DATA_RELATIVE));
    }
    folders.push_back(".");
    return folders;
}

bool chooseDataDirectory(const std::string& dataOption, bool required, std::string* error) {
    const std::vector<std::string> folders = dataSearchPath(dataOption);
    for (const std::string& folder : folders) {
        if (!readableFile(inFolder(folder, "data.avfs").c_str())) continue;
        setDataDirectory(folder == "." ? "" : folder.c_str());
        // Missing music ends the search: later folders are not tried, so both files come from one
        // place.
        if (required && !readableFile(inFolder(folder, "music.mp3").c_str())) {
            *error =
                "music.mp3 not found or unreadable in " + folder + " (the folder of data.avfs)";
            return false;
        }
        return true;
    }
    // Reached when no folder holds data.avfs; an empty option is passed on as it is.
    setDataDirectory(dataOption.c_str());
    if (!required) return true;
    std::string where;
    for (const std::string& folder : folders) where += (where.empty() ? "" : ", ") + folder;
    *error = "data.avfs not found or unreadable (looked in " + where + ")";
    return false;
}
