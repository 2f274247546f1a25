// timer.cpp - the periodic timer in a web page, which has one thread: the timer's deadlines
// that have passed are served after each frame the window shows (os/web/timers.h), one call
// after another, as the timer thread would.
#include "os/web/timers.h"

#include "os/clock.h"
#include "os/process.h"
#include "os/timer.h"

// Served after each animation frame: every deadline that has passed gets its call, in
// order, as a timer thread that fell behind would make them.
struct PeriodicTimer {
    uint64_t startUs = 0, periodUs = 20000, nextUs = 0;
    void (*callback)(void* user) = nullptr;
    void* user = nullptr;
    bool stopped = false;
};

static PeriodicTimer* timers[4] = {};

PeriodicTimer* startPeriodicTimer(uint32_t periodMs, void (*callback)(void* user), void* user) {
    if (!callback || periodMs == 0) return nullptr;
    for (PeriodicTimer*& slot : timers) {
        if (slot) continue;
        slot = new PeriodicTimer;
        slot->startUs = monotonicMicros();
        slot->periodUs = (uint64_t)periodMs * 1000u;
        slot->nextUs = slot->periodUs;
        slot->callback = callback;
        slot->user = user;
        return slot;
    }
    return nullptr;
}

void stopPeriodicTimer(PeriodicTimer* timer) {
    for (PeriodicTimer*& slot : timers)
        if (slot == timer) slot = nullptr;
    delete timer;
}

void servePeriodicTimers() {
    for (PeriodicTimer* timer : timers) {
        if (!timer) continue;
        uint64_t nowUs = monotonicMicros() - timer->startUs;
        // A long stall (a hidden tab) is not made up for call by call: the grid moves on.
        if (nowUs > timer->nextUs + 100 * timer->periodUs)
            timer->nextUs = periodicDeadline(0, timer->periodUs, nowUs) - timer->periodUs;
        while (timer->nextUs <= nowUs) {
            timer->callback(timer->user);
            timer->nextUs += timer->periodUs;
        }
    }
}

// ---- worker threads ------------------------------------------------------------------

// The page has its one thread only (no SharedArrayBuffer, so no special headers).
bool workerThreadsAllowed() { return false; }
