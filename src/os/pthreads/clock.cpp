// clock.cpp - the monotonic clock on POSIX. Any thread.
#include "os/clock.h"

#include "os/backend.h"

#include <ctime>

// CLOCK_MONOTONIC counts from boot, like the tick count it stands in for: the shell's
// frame-count title relies on the first reading being well above one second.
uint32_t nativeTickCount() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms = (uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u;
    return (uint32_t)ms;
}

uint64_t monotonicMicros() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000000u + (uint64_t)now.tv_nsec / 1000u;
}
