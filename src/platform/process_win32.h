// process_win32.h - child processes on Windows: a program started with its standard input
// on a pipe that we write (the offline renderer feeds ffmpeg its frames this way), and
// programs found on PATH. Internal to src/platform; main thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One argument as the C runtime of the child will split it back out of the command line:
// quoted when it holds blanks or quotes or is empty, with backslashes doubled only where
// they come before a quote.
std::string quoteWindowsArgument(const std::string& argument);

struct Win32Child;
// Starts argv[0] (a path, or a name CreateProcess looks up) with argv[1..] as its
// arguments; its stdin is a pipe, its stdout and stderr are ours. Null with a reason.
Win32Child* startChildWithPipe(const std::vector<std::string>& argv, std::string* reason);
// Writes all of the bytes into the child's stdin; false once the child has stopped reading.
bool writeToChild(Win32Child* child, const void* bytes, size_t size);
// Closes the pipe (the child sees the end of its input), waits for it to end and returns
// its exit code; the record is gone afterwards.
int finishChild(Win32Child* child);

// The full path of a program named without a folder, the way a command prompt finds it:
// each folder of PATH in turn, with the extensions of PATHEXT (".exe" and friends) tried
// when the name has none. "" when there is none.
std::string findProgramOnPath(const char* name);
