// process.h - a piece of the Win32 process backend that its tests call directly. Internal
// to src/os/win32 and its tests.
#pragma once

#include <string>

// One argument as the C runtime of the child will split it back out of the command line:
// quoted when it holds blanks or quotes or is empty, with backslashes doubled only where
// they come before a quote. Any thread.
std::string quoteWindowsArgument(const std::string& argument);
