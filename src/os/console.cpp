// console.cpp - the process console, shared by every backend. Any thread.
#include "os/console.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

// Formats and flushes each message to stdout under one mutex, so concurrent consolePrintf calls do
// not mix.
static std::mutex consoleMutex;
static std::atomic<bool> consoleQuiet{false};

void setConsoleQuiet(bool quiet) { consoleQuiet.store(quiet); }

void consolePrintf(const char* format, ...) {
    // Tested before locking, so a quiet call never waits for one that is printing.
    if (consoleQuiet.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(consoleMutex);
    va_list args;
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
    fflush(stdout);
}
