// The periodic timer: one call at a time, a stop that waits for a running call, and the
// fixed grid of deadlines. Nothing here asserts a duration.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "os/timer.h"

namespace {

struct Probe {
    std::atomic<int> inside{0};  // calls running right now
    std::atomic<bool> overlapped{false};
    std::atomic<int> started{0}, finished{0};
    std::chrono::milliseconds work{0};
    std::mutex mutex;
    std::condition_variable changed;
};

void probeCall(void* user) {
    Probe* p = static_cast<Probe*>(user);
    if (p->inside.fetch_add(1) != 0) p->overlapped = true;
    p->started++;
    {
        std::lock_guard<std::mutex> lock(p->mutex);
        p->changed.notify_all();
    }
    std::this_thread::sleep_for(p->work);
    p->finished++;
    p->inside.fetch_sub(1);
}

void waitForStarts(Probe* p, int count) {
    std::unique_lock<std::mutex> lock(p->mutex);
    p->changed.wait(lock, [&] { return p->started.load() >= count; });
}

}  // namespace

TEST(PeriodicTimer, CallsNeverOverlapEvenWhenTheyOutlastThePeriod) {
    Probe probe;
    probe.work = std::chrono::milliseconds(7);  // longer than the 2 ms period
    PeriodicTimer* timer = startPeriodicTimer(2, probeCall, &probe);
    ASSERT_NE(timer, nullptr);
    waitForStarts(&probe, 20);
    stopPeriodicTimer(timer);
    EXPECT_FALSE(probe.overlapped.load());
    EXPECT_GE(probe.started.load(), 20);
}

TEST(PeriodicTimer, StopWaitsForTheRunningCallAndNoCallFollows) {
    Probe probe;
    probe.work = std::chrono::milliseconds(150);
    PeriodicTimer* timer = startPeriodicTimer(1, probeCall, &probe);
    ASSERT_NE(timer, nullptr);
    waitForStarts(&probe, 1);  // a call is running now
    stopPeriodicTimer(timer);
    // Everything that started has finished before stop returned...
    EXPECT_EQ(probe.inside.load(), 0);
    EXPECT_EQ(probe.started.load(), probe.finished.load());
    // ...and nothing starts afterwards.
    int after = probe.started.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(probe.started.load(), after);
}

namespace {
struct SelfStop {
    std::atomic<PeriodicTimer*> timer{nullptr};
    std::atomic<int> calls{0};
    std::atomic<bool> stopped{false};
    std::mutex mutex;
    std::condition_variable done;
};
void stopFromInside(void* user) {
    SelfStop* s = static_cast<SelfStop*>(user);
    // The handle is stored only once the start returns; calls before that do not count.
    PeriodicTimer* timer = s->timer.load();
    if (!timer) return;
    if (++s->calls == 3) {
        stopPeriodicTimer(timer);
        std::lock_guard<std::mutex> lock(s->mutex);
        s->stopped = true;
        s->done.notify_all();
    }
}
}  // namespace

TEST(PeriodicTimer, StopFromItsOwnCallbackDoesNotDeadlock) {
    static SelfStop s;  // outlives the detached thread's last instructions
    {
        // Not under s.mutex: the callback takes it while the timer holds its own lock.
        s.timer = startPeriodicTimer(1, stopFromInside, &s);
        ASSERT_NE(s.timer.load(), nullptr);
        std::unique_lock<std::mutex> lock(s.mutex);
        s.done.wait(lock, [] { return s.stopped.load(); });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(s.calls.load(), 3);
}

TEST(PeriodicTimer, RefusesAZeroPeriodOrNoCallback) {
    EXPECT_EQ(startPeriodicTimer(0, probeCall, nullptr), nullptr);
    EXPECT_EQ(startPeriodicTimer(20, nullptr, nullptr), nullptr);
    stopPeriodicTimer(nullptr);  // harmless
}

// The grid: whatever the lateness, the next deadline is a multiple of the period after the
// start, strictly after now. A timer that re-armed from "now" would drift by each delay.
TEST(PeriodicTimer, DeadlinesStayOnTheGridWhateverTheDelay) {
    struct Case {
        uint64_t start, period, now, expected;
    } cases[] = {
        {1000, 20000, 1000, 21000},    // at the start: one period later
        {1000, 20000, 21000, 41000},   // exactly on a deadline: the next one
        {1000, 20000, 21001, 41000},   // 1 us late: still the same next deadline
        {1000, 20000, 40999, 41000},   // 19.999 ms late: no shift
        {1000, 20000, 95000, 101000},  // several periods missed: skipped, not bursted
        {1000, 20000, 500, 1000},      // before the start: the start
        {0, 20000, 1999999999, 2000000000},
    };
    for (const Case& c : cases) {
        uint64_t next = periodicDeadline(c.start, c.period, c.now);
        EXPECT_EQ(next, c.expected) << "start " << c.start << " now " << c.now;
        EXPECT_EQ((next - c.start) % c.period, 0u);
        EXPECT_GT(next, c.now >= c.start ? c.now : c.start - 1);
    }
}
