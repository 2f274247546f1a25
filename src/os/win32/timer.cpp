// timer.cpp - the periodic timer on Windows: one thread per timer at time-critical
// priority, sleeping on a waitable timer until each deadline of a fixed grid, and calling
// strictly one call at a time.
//
// The multimedia timer (timeSetEvent) would do the calling for us, but it re-arms from its
// own idea of the period and gives no way to wait for a call that is running when it is
// killed; a thread of our own keeps the grid and the stop rule of the other backend.
#include "os/clock.h"
#include "os/process.h"
#include "os/timer.h"

#include <windows.h>
// mmsystem.h needs the types windows.h defines first.
#include <mmsystem.h>

#include <atomic>

struct PeriodicTimer {
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    HANDLE stop = nullptr;      // manual-reset event: set once, ends the wait at once
    HANDLE waitable = nullptr;  // the waitable timer the thread sleeps on
    uint32_t periodMs = 20;
    uint64_t startUs = 0;  // the grid's origin: when the timer was asked for
    void (*callback)(void* user) = nullptr;
    void* user = nullptr;
    std::atomic<bool> stoppedFromInside{false};  // the callback stopped its own timer
};

static void releaseTimer(PeriodicTimer* timer) {
    if (timer->waitable) CloseHandle(timer->waitable);
    if (timer->stop) CloseHandle(timer->stop);
    if (timer->thread) CloseHandle(timer->thread);
    delete timer;
}

static DWORD WINAPI runTimer(void* argument) {
    PeriodicTimer* timer = static_cast<PeriodicTimer*>(argument);
    // Like the multimedia timer's own thread, this one should win the processor when its
    // deadline comes.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    const uint64_t periodUs = (uint64_t)timer->periodMs * 1000u;
    uint64_t deadlineUs = timer->startUs + periodUs;  // one period after the start
    HANDLE handles[2] = {timer->stop, timer->waitable};
    for (;;) {
        uint64_t nowUs = monotonicMicros();
        if (deadlineUs > nowUs) {
            // Relative due time in 100 ns units (negative): the deadline itself stays on the
            // grid of the performance counter, whatever the wall clock does meanwhile.
            LARGE_INTEGER due;
            due.QuadPart = -(LONGLONG)((deadlineUs - nowUs) * 10u);
            SetWaitableTimer(timer->waitable, &due, 0, nullptr, nullptr, FALSE);
            if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) break;
            // The waitable timer may fire a little early by the performance counter: wait on.
            if (monotonicMicros() < deadlineUs) continue;
        }
        if (WaitForSingleObject(timer->stop, 0) == WAIT_OBJECT_0) break;
        timer->callback(timer->user);
        if (timer->stoppedFromInside.load()) {
            // Nobody waits for this thread: the record goes with it.
            releaseTimer(timer);
            return 0;
        }
        nowUs = monotonicMicros();
        deadlineUs =
            periodicDeadline(timer->startUs, periodUs, nowUs > deadlineUs ? nowUs : deadlineUs);
    }
    return 0;
}

PeriodicTimer* startPeriodicTimer(uint32_t periodMs, void (*callback)(void* user), void* user) {
    if (!callback || periodMs == 0) return nullptr;
    PeriodicTimer* timer = new PeriodicTimer;
    timer->periodMs = periodMs;
    timer->callback = callback;
    timer->user = user;
    timer->startUs = monotonicMicros();
    timer->stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    timer->waitable = CreateWaitableTimerA(nullptr, FALSE, nullptr);
    if (!timer->stop || !timer->waitable) {
        releaseTimer(timer);
        return nullptr;
    }
    // Waits and the waitable timer follow the system timer's resolution, 15.6 ms unless
    // someone asks for better: a 20 ms period needs 1 ms.
    timeBeginPeriod(1);
    // Created suspended so that the handle is stored before a callback can stop the timer.
    timer->thread = CreateThread(nullptr, 0, runTimer, timer, CREATE_SUSPENDED, &timer->threadId);
    if (!timer->thread) {
        timeEndPeriod(1);
        releaseTimer(timer);
        return nullptr;
    }
    ResumeThread(timer->thread);
    return timer;
}

void stopPeriodicTimer(PeriodicTimer* timer) {
    if (!timer) return;
    if (GetCurrentThreadId() == timer->threadId) {
        // Stopped from inside its own callback: the thread ends when this call returns and
        // frees the record itself; waiting for it here would wait for ourselves.
        timer->stoppedFromInside.store(true);
        timeEndPeriod(1);
        return;
    }
    // The thread looks at the event before every call, and a call in progress finishes
    // before the thread ends: after the wait no call runs and none can start.
    SetEvent(timer->stop);
    WaitForSingleObject(timer->thread, INFINITE);
    timeEndPeriod(1);
    releaseTimer(timer);
}

// ---- worker threads ------------------------------------------------------------------

bool workerThreadsAllowed() { return true; }
