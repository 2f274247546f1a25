// user_folders.h - where a user looks for the pictures a program saves for them, worked out
// from plain text and names: the XDG user-dirs file of a Linux desktop, the folders to try
// in order, and a name that does not take another file's place. No OS calls: the backends
// read the environment and the file, and look at the folders themselves.
// Any thread; no shared state.
#pragma once

#include <string>
#include <vector>

// The folder `key` (such as "XDG_PICTURES_DIR") names in the text of a user-dirs.dirs file,
// its "$HOME/..." made absolute with `home`; "" when the file does not name it, names it
// in a form the format does not allow, or names the home folder itself (which is how the
// format says "none").
std::string xdgUserDir(const std::string& userDirsText, const char* key, const std::string& home);
// Where user-dirs.dirs lives: $XDG_CONFIG_HOME (when absolute) or ~/.config; "" when
// neither can be told.
std::string xdgUserDirsFile(const std::string& xdgConfigHome, const std::string& home);
// The folders a screenshot may go to, best first, with none repeated or empty: the
// Pictures folder the desktop names (`named`, may be ""), ~/Pictures, the home folder,
// then the current folder ".".
std::vector<std::string> picturesFolderCandidates(const std::string& named,
                                                   const std::string& home);
// `name` for the attempt'th try (1 first): "shot.png", then "shot-2.png", "shot-3.png", ...
std::string numberedFileName(const std::string& name, int attempt);
