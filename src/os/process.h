// process.h - signals, child processes, the end of the process, and whether threads may run.
//
// Threads: main thread only, except where a function says otherwise.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// ---- signals --------------------------------------------------------------------------
// A child that stops reading shows as a failed write instead of ending the process.
void ignoreBrokenPipes();
// A write past the process's file-size limit fails (EFBIG) instead of ending the process.
void ignoreFileSizeLimitSignal();
// From now on SIGINT and SIGTERM (Ctrl+C, kill) do not end the process: they are noted for
// interruptSignal, so that a long job stops where it can leave its output whole.
void catchInterrupts();
// The signal that asked the process to stop (SIGINT 2, SIGTERM 15), or 0. Any thread.
int interruptSignal();
// Notes an interrupt as if that signal had come (the window's close button, tests).
void raiseInterrupt(int signal);
// "SIGINT", "SIGTERM", ... for a signal number.
std::string signalName(int signal);
// Flushes stdout and stderr and ends the process at once with `status`: no exit handlers,
// no destructors (after a lost display some of them would talk to the dead server). Any
// thread.
[[noreturn]] void endProcess(int status);

// The value of an environment variable, "" when it is not set. Read once, at the top.
std::string environmentValue(const char* name);

// Whether work may go to threads beside the main thread: everywhere but in a web page,
// which runs on one thread only. Any thread.
bool workerThreadsAllowed();

// ---- processes ------------------------------------------------------------------------
// A program started with its standard input fed by the caller; its output goes where the
// caller's goes. It runs in a process group of its own, so Ctrl+C at the terminal reaches
// only the caller, which decides how the child ends. Main thread only.
struct ChildProcess;
// argv[0] is the program's path. Null with the reason in *error when it cannot start.
ChildProcess* startProcessWithInput(const std::vector<std::string>& argv, std::string* error);
// false when the child no longer takes input.
bool writeToProcess(ChildProcess* child, const void* bytes, size_t size);
// Closes the input, waits for the child and frees the handle: its exit status (0 for
// success; a child ended by a signal counts as a failure, 128 + the signal). When it
// failed, *failure (if given) says how in words: "exited with status 1", "was ended by
// SIGKILL".
int finishProcess(ChildProcess* child, std::string* failure = nullptr);
