// timer.cpp - the periodic timer on POSIX threads: one thread per timer, calls on a fixed
// grid of absolute deadlines, strictly one at a time; and the worker threads it allows.
#include "os/process.h"
#include "os/timer.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct PeriodicTimer {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;  // stop requests cut the wait short
    bool stopping = false;         // guarded by mutex
    uint32_t periodMs = 20;
    std::chrono::steady_clock::time_point start;  // the grid's origin: when the timer was asked for
    void (*callback)(void* user) = nullptr;
    void* user = nullptr;
};

static void runTimer(PeriodicTimer* timer) {
    // Like the multimedia timer it stands in for, this thread should win the processor when
    // its deadline comes, even on a busy machine. A modest real-time priority does that;
    // without the right to it (most users) the thread simply keeps the normal policy.
    sched_param priority = {};
    priority.sched_priority = 1;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = timer->start;
    const uint64_t periodUs = (uint64_t)timer->periodMs * 1000u;
    uint64_t deadlineUs = periodUs;  // the first call comes one period after the start
    std::unique_lock<std::mutex> lock(timer->mutex);
    for (;;) {
        Clock::time_point deadline = start + std::chrono::microseconds(deadlineUs);
        if (timer->wake.wait_until(lock, deadline, [timer] { return timer->stopping; })) return;
        // The lock is held through the call: that is what lets stop wait for it.
        timer->callback(timer->user);
        uint64_t nowUs =
            (uint64_t)std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start)
                .count();
        deadlineUs = periodicDeadline(0, periodUs, nowUs > deadlineUs ? nowUs : deadlineUs);
    }
}

PeriodicTimer* startPeriodicTimer(uint32_t periodMs, void (*callback)(void* user), void* user) {
    if (!callback || periodMs == 0) return nullptr;
    PeriodicTimer* timer = new PeriodicTimer;
    timer->periodMs = periodMs;
    timer->callback = callback;
    timer->user = user;
    timer->start = std::chrono::steady_clock::now();
    // The thread's first act is to take the lock, so holding it here until the handle is
    // stored means a callback that stops the timer always finds the handle written.
    std::lock_guard<std::mutex> lock(timer->mutex);
    timer->thread = std::thread(runTimer, timer);
    return timer;
}

void stopPeriodicTimer(PeriodicTimer* timer) {
    if (!timer) return;
    if (timer->thread.get_id() == std::this_thread::get_id()) {
        // Stopped from inside its own callback, which holds the lock already: the thread
        // ends when this call returns. The record is left behind; a one-off leak beats a
        // self-join.
        timer->stopping = true;
        timer->thread.detach();
        return;
    }
    {
        // Taking the lock waits for a call in progress; after it no call can start.
        std::lock_guard<std::mutex> lock(timer->mutex);
        timer->stopping = true;
    }
    timer->wake.notify_all();
    timer->thread.join();
    delete timer;
}

// ---- worker threads ------------------------------------------------------------------

bool workerThreadsAllowed() { return true; }
