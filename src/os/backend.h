// backend.h - what each backend of the OS room (posix/ with pthreads/ or web/, win32/)
// provides to its shared part. Internal to src/os.
#pragma once

#include <cstdint>

// The system's millisecond tick count (from boot, wrapping at 32 bits). Any thread.
uint32_t nativeTickCount();
// Whether a path already ends in a separator of this system. Any thread.
bool isPathSeparator(char c);
