// user_folders.cpp - the XDG user-dirs file read as its format says: lines of
// XDG_NAME_DIR="$HOME/path" or XDG_NAME_DIR="/absolute/path", with "#" comments and
// backslash escapes inside the quotes; the last line that names a key counts.
#include "os/user_folders.h"

static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The home folder without a trailing separator, "/" itself kept.
static std::string trimmedHome(const std::string& home) {
    std::string h = home;
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    return h;
}

// The quoted value of one line whose key has been read: escapes undone; false when it is
// not one whole quoted string.
static bool quotedValue(const std::string& line, size_t at, std::string* value) {
    if (at >= line.size() || line[at] != '"') return false;
    value->clear();
    for (size_t i = at + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\' && i + 1 < line.size()) {
            value->push_back(line[++i]);
        } else if (c == '"') {
            for (size_t j = i + 1; j < line.size(); ++j)
                if (!isBlank(line[j])) return false;
            return true;
        } else {
            value->push_back(c);
        }
    }
    return false;  // no closing quote
}

std::string xdgUserDir(const std::string& text, const char* key, const std::string& home) {
    const std::string wanted = std::string(key) + "=";
    std::string found;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        size_t i = 0;
        while (i < line.size() && isBlank(line[i])) ++i;
        if (line.compare(i, wanted.size(), wanted) != 0) continue;
        std::string value;
        if (!quotedValue(line, i + wanted.size(), &value)) continue;
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
            if (home.empty() || home[0] != '/') continue;
            std::string rest = value.substr(5);
            while (!rest.empty() && rest.back() == '/') rest.pop_back();
            found = rest.empty() ? "" : trimmedHome(home) + rest;
        } else if (!value.empty() && value[0] == '/') {
            while (value.size() > 1 && value.back() == '/') value.pop_back();
            found = value;
        } else {
            continue;  // relative paths are not part of the format
        }
    }
    // The home folder itself is how the file says there is no such folder.
    if (!found.empty() && found == trimmedHome(home)) return "";
    return found;
}

std::string xdgUserDirsFile(const std::string& xdgConfigHome, const std::string& home) {
    if (!xdgConfigHome.empty() && xdgConfigHome[0] == '/')
        return trimmedHome(xdgConfigHome) + "/user-dirs.dirs";
    if (!home.empty() && home[0] == '/') return trimmedHome(home) + "/.config/user-dirs.dirs";
    return "";
}

std::vector<std::string> picturesFolderCandidates(const std::string& named,
                                                   const std::string& home) {
    std::vector<std::string> folders;
    auto add = [&](const std::string& folder) {
        if (folder.empty()) return;
        for (const std::string& f : folders)
            if (f == folder) return;
        folders.push_back(folder);
    };
    add(named);
    if (!home.empty()) {
        const std::string h = trimmedHome(home);
        add(h == "/" ? "/Pictures" : h + "/Pictures");
        add(h);
    }
    add(".");
    return folders;
}

std::string numberedFileName(const std::string& name, int attempt) {
    if (attempt <= 1) return name;
    const size_t dot = name.rfind('.');
    const size_t cut = dot == std::string::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, cut) + "-" + std::to_string(attempt) + name.substr(cut);
}
