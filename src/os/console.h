// console.h - the process's console and terminal.
//
// Threads: consolePrintf and setConsoleQuiet from any thread; the rest main-thread only.
#pragma once

// The process console: stdout, flushed after every call so lines interleave sanely with
// the timer thread and with test harnesses reading a pipe. Any thread.
void consolePrintf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// --quiet: consolePrintf prints nothing from now on. Any thread.
void setConsoleQuiet(bool quiet);

// Whether stderr is a terminal (progress lines then rewrite themselves in place). Main thread.
bool stderrIsTerminal();
// Called first thing by the program. A Windows GUI program, started from a console, has
// no standard output of its own: stdout and stderr that lead nowhere are then sent to the
// console it was started from (output already redirected to a file or pipe stays there).
// Nothing to do elsewhere. Main thread.
void attachParentConsole();
