// platform_win32.h - what the Win32 backend gives the offline renderer besides platform.h:
// child processes with their standard input on a pipe we write (ffmpeg takes the frames
// this way), programs found on PATH, files and folders, the terminal, and the off-screen
// target. Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One argument as the C runtime of the child will split it back out of the command line:
// quoted when it holds blanks or quotes or is empty, with backslashes doubled only where
// they come before a quote.
std::string quoteWindowsArgument(const std::string& argument);

struct ChildProcess;
// Starts argv[0] (a path, or a name CreateProcess looks up) with argv[1..] as its
// arguments; its stdin is a pipe, its stdout and stderr are ours. Null with a reason.
ChildProcess* startProcessWithInput(const std::vector<std::string>& argv, std::string* reason);
// Writes all of the bytes into the child's stdin; false once the child has stopped reading.
bool writeToProcess(ChildProcess* child, const void* bytes, size_t size);
// Closes the pipe (the child sees the end of its input), waits for it to end and returns
// its exit code; the record is gone afterwards.
int finishProcess(ChildProcess* child);

// The full path of a program named without a folder, the way a command prompt finds it:
// each folder of PATH in turn, with the extensions of PATHEXT (".exe" and friends) tried
// when the name has none. "" when there is none.
std::string findProgram(const char* name);

bool isDirectory(const char* path);
bool isRegularFile(const char* path);
// The folder and any missing parents; false with the reason when it is not a folder after.
bool makeDirectories(const char* path, std::string* error);
std::string joinPath(const std::string& folder, const char* name);
bool stderrIsTerminal();
void ignoreBrokenPipes();

// A width x height colour and depth surface bound for all drawing in place of the window
// (the offline renderer). Needs the context; false with a one-line reason.
bool createOffscreenTarget(int width, int height, const char** reason);
void destroyOffscreenTarget();
