// pictures.cpp - the Windows picture folders: the user's known Pictures folder
// (which may be moved, or kept in OneDrive), then the current folder.
#include <windows.h>
// shlobj.h and knownfolders.h need the types windows.h defines first.
#include <knownfolders.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "os/backend.h"
#include "os/pictures.h"
#include "os/user_folders.h"

// The folder in the ANSI code page the C runtime's file calls take; "" when it has
// characters that page cannot write (the current folder is then the place).
static std::string ansiPath(PCWSTR wide) {
    BOOL lossy = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, &lossy);
    if (size <= 1 || lossy) return "";
    std::string path((size_t)size, '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, -1, &path[0], size, nullptr, nullptr);
    path.resize((size_t)size - 1);
    return path;
}

bool keepPicture(const char* name, const std::vector<unsigned char>& png, std::string* where,
                 std::string* error) {
    std::string pictures;
    PWSTR wide = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &wide) == S_OK && wide)
        pictures = ansiPath(wide);
    CoTaskMemFree(wide);
    return keepPictureInFolders(picturesFolderCandidates(pictures, ""), name, png, where, error);
}
