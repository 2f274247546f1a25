// backend.h - what each backend of the OS room (posix/ with pthreads/ and xdg/ or web/,
// win32/) provides to its shared part, and the shared part to them. Internal to src/os.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The system's millisecond tick count (from boot, wrapping at 32 bits). Any thread.
uint32_t nativeTickCount();
// Whether a path already ends in a separator of this system. Any thread.
bool isPathSeparator(char c);

// The picture the viewer keeps (pictures.h), written into the first of `folders` that is
// there, as keepPicture says; what the desktop backends' keepPicture does with their own
// folders. Main thread.
bool keepPictureInFolders(const std::vector<std::string>& folders, const char* name,
                          const std::vector<unsigned char>& png, std::string* where,
                          std::string* error);
