// pictures.cpp - a picture the viewer keeps, written into the first of the desktop's
// picture folders that is there (the backends name them: xdg/ and win32/pictures.cpp).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "os/backend.h"
#include "os/files.h"
#include "os/user_folders.h"

// Written under a name of its own and renamed when whole: a full disk never leaves a cut
// picture under the name the viewer is told.
static bool writeWhole(const std::string& path, const std::vector<unsigned char>& png,
                       std::string* error) {
    const std::string part = path + ".part";
    FILE* file = fopen(part.c_str(), "wb");
    if (!file) {
        *error = strerror(errno);
        return false;
    }
    errno = 0;
    bool ok = fwrite(png.data(), 1, png.size(), file) == png.size() && fflush(file) == 0;
    if (!ok) *error = strerror(errno ? errno : EIO);
    if (fclose(file) != 0 && ok) {
        ok = false;
        *error = strerror(errno);
    }
    if (ok && !replaceFile(part.c_str(), path.c_str(), error)) ok = false;
    if (!ok) remove(part.c_str());
    return ok;
}

bool keepPictureInFolders(const std::vector<std::string>& folders, const char* name,
                          const std::vector<unsigned char>& png, std::string* where,
                          std::string* error) {
    for (const std::string& folder : folders) {
        if (!isDirectory(folder.c_str())) continue;
        // A second picture of the same moment in the same second gets a number.
        for (int attempt = 1; attempt <= 99; ++attempt) {
            const std::string path = joinPath(folder, numberedFileName(name, attempt).c_str());
            if (isRegularFile(path.c_str()) || isDirectory(path.c_str())) continue;
            *where = path;
            if (writeWhole(path, png, error)) return true;
            *error = "cannot write " + path + ": " + *error;
            return false;
        }
        *error = "99 pictures of that name are in " + folder + " already";
        return false;
    }
    *error = "no folder to keep it in";
    return false;
}
