// pictures.cpp - a Linux desktop's picture folders: the one XDG's user-dirs file names (as
// xdg-user-dir reads it), then ~/Pictures, the home folder and the current one.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/backend.h"
#include "os/pictures.h"
#include "os/user_folders.h"

static std::string environment(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

static std::string fileText(const std::string& path) {
    std::string text;
    FILE* file = path.empty() ? nullptr : fopen(path.c_str(), "rb");
    if (!file) return text;
    char chunk[4096];
    size_t got;
    // A user-dirs file is a few hundred bytes; anything past 64 kB is not one.
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() < 65536)
        text.append(chunk, got);
    fclose(file);
    return text;
}

bool keepPicture(const char* name, const std::vector<unsigned char>& png, std::string* where,
                 std::string* error) {
    const std::string home = environment("HOME");
    const std::string text = fileText(xdgUserDirsFile(environment("XDG_CONFIG_HOME"), home));
    const std::string named = xdgUserDir(text, "XDG_PICTURES_DIR", home);
    return keepPictureInFolders(picturesFolderCandidates(named, home), name, png, where, error);
}
