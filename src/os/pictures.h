// pictures.h - the pictures the viewer keeps (screenshots): where a user looks for them.
//
// Threads: main thread only.
#pragma once

#include <string>
#include <vector>

// Keeps `png` under `name` where a user looks for pictures: on a desktop in the Pictures
// folder (XDG's on Linux, falling back to ~/Pictures, the home folder, then the current
// folder; the known Pictures folder on Windows), never in another file's place
// ("name-2.png" then); in a web page as a download. *where says where it went; false with
// the reason in *error (a full disk, a folder that cannot be written).
bool keepPicture(const char* name, const std::vector<unsigned char>& png, std::string* where,
                 std::string* error);
