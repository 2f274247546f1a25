// data_location.h - the folder "data.avfs" and "music.mp3" are read from.
//
// With --data DIR, DIR alone. Otherwise the first of these that holds data.avfs: the
// executable's own folder (a build tree, an unpacked copy), the installed data folder
// relative to it (bin/../share/kordalvimmer, so an installed tree can move), the current
// folder.
#pragma once

#include <string>
#include <vector>

// The folders searched, in order.
std::vector<std::string> dataSearchPath(const std::string& dataOption);
// Makes the first folder of the search path that holds data.avfs the data folder
// (setDataDirectory). When data.avfs is nowhere, or music.mp3 is not beside it, or either
// cannot be read: false with one line in *error naming the file and where it was looked for.
// With `required` false a missing file is no error, and the data folder falls back to the
// option, or the current folder.
bool chooseDataDirectory(const std::string& dataOption, bool required, std::string* error);
