// timer.h - the periodic timer (the show's 20 ms tick).
//
// Threads: start and stop from the main thread (or stop from inside the callback);
// periodicDeadline from any thread.
#pragma once

#include <cstdint>

// A thread that calls `callback(user)` every periodMs milliseconds on absolute deadlines
// (late calls do not shift the grid). Calls are strictly serial. stopPeriodicTimer waits
// until a running call has returned; no call starts after it returns. In a web page, which
// has one thread, the calls are made between frames instead (os/web/timers.h).
struct PeriodicTimer;
PeriodicTimer* startPeriodicTimer(uint32_t periodMs, void (*callback)(void* user), void* user);
void stopPeriodicTimer(PeriodicTimer* timer);
// The grid the timer keeps: the first deadline start + k * period strictly after now.
uint64_t periodicDeadline(uint64_t startUs, uint64_t periodUs, uint64_t nowUs);
