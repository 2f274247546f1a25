// platform_win32.h - a piece of the Win32 backend that its tests call directly. Internal to
// src/platform.
#pragma once

#include <string>

// One argument as the C runtime of the child will split it back out of the command line:
// quoted when it holds blanks or quotes or is empty, with backslashes doubled only where
// they come before a quote.
std::string quoteWindowsArgument(const std::string& argument);
