// clock.cpp - the monotonic clock on Win32. Any thread.
#include "os/clock.h"

#include "os/backend.h"

#include <windows.h>

uint32_t nativeTickCount() { return GetTickCount(); }

uint64_t monotonicMicros() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Split so that counts * 10^6 cannot overflow however long the machine has been up.
    uint64_t ticks = (uint64_t)now.QuadPart, perSecond = (uint64_t)frequency.QuadPart;
    return ticks / perSecond * 1000000u + ticks % perSecond * 1000000u / perSecond;
}
