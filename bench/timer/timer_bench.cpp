// The 20 ms clock of the show under load: how far the calls stray from the 20 ms grid over
// 10 s while a second thread keeps a core busy, for the OS room's periodic timer and for a
// plain sleep loop, each calling the real timelineTick; and what one tick costs when it runs
// there. Figures are counters in microseconds: call n (from 0) belongs at start + (n+1) x 20 ms,
// so a late start, a drift and a skipped call all show as deviation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "os/clock.h"
#include "os/timer.h"
#include "timeline/timeline.h"

namespace {

const uint32_t periodMs = 20;
const int runSeconds = 10;
const size_t expectedCalls = runSeconds * 1000 / periodMs;

struct Record {
    std::vector<uint64_t> callUs;  // when each call began
    std::vector<uint64_t> tickUs;  // how long each timelineTick took
    uint64_t startUs = 0;
    TimelineState timeline;  // ticked by the calls
};

// The music position as the show would read it: real time since the run began.
uint64_t clockPosition(const Record* r) {
    return (monotonicMicros() - r->startUs) * 44100 / 1000000;
}

void oneCall(void* user) {
    Record* r = static_cast<Record*>(user);
    uint64_t begin = monotonicMicros();
    timelineTick(r->timeline, clockPosition(r));
    uint64_t end = monotonicMicros();
    if (r->callUs.size() < r->callUs.capacity()) {
        r->callUs.push_back(begin);
        r->tickUs.push_back(end - begin);
    }
}

// A second thread that never sleeps, as a busy machine would have.
struct Load {
    std::atomic<bool> stop{false};
    std::thread thread;
    Load() {
        thread = std::thread([this] {
            volatile double x = 1.0;
            while (!stop.load(std::memory_order_relaxed)) x = std::sqrt(x + 1.0);
        });
    }
    ~Load() {
        stop = true;
        thread.join();
    }
};

void report(benchmark::State& state, const Record& r) {
    double sum = 0, worst = 0, tickSum = 0, tickWorst = 0;
    double last = 0;
    for (size_t k = 0; k < r.callUs.size(); ++k) {
        double grid = (double)r.startUs + (double)(k + 1) * periodMs * 1000.0;
        double deviation = std::fabs((double)r.callUs[k] - grid);
        sum += deviation;
        worst = std::max(worst, deviation);
        last = (double)r.callUs[k] - grid;
        tickSum += (double)r.tickUs[k];
        tickWorst = std::max(tickWorst, (double)r.tickUs[k]);
    }
    // Against the nearest grid point instead of the n-th: lateness of each call on its own,
    // with grid points that got no call at all counted apart.
    double slotSum = 0, slotWorst = 0;
    long lastSlot = -1;
    for (uint64_t t : r.callUs) {
        double offset = (double)(t - r.startUs) / (periodMs * 1000.0);
        long slot = std::max(1L, std::lround(offset));
        double late = std::fabs((offset - (double)slot) * periodMs * 1000.0);
        slotSum += late;
        slotWorst = std::max(slotWorst, late);
        lastSlot = slot;
    }
    double n = r.callUs.empty() ? 1.0 : (double)r.callUs.size();
    state.counters["slot_dev_mean_us"] = slotSum / n;
    state.counters["slot_dev_worst_us"] = slotWorst;
    state.counters["slots_without_call"] = (double)(lastSlot - (long)r.callUs.size());
    state.counters["calls"] = (double)r.callUs.size();
    state.counters["grid_dev_mean_us"] = sum / n;
    state.counters["grid_dev_worst_us"] = worst;
    state.counters["grid_dev_last_us"] = last;
    state.counters["tick_mean_us"] = tickSum / n;
    state.counters["tick_worst_us"] = tickWorst;
}

void prepare(Record* r) {
    r->callUs.reserve(expectedCalls);
    r->tickUs.reserve(expectedCalls);
    r->timeline = TimelineState();
    r->startUs = monotonicMicros();
}

void BM_PeriodicTimerUnderLoad(benchmark::State& state) {
    for (auto _ : state) {
        Record r;
        Load load;
        prepare(&r);
        PeriodicTimer* timer = startPeriodicTimer(periodMs, oneCall, &r);
        while (r.callUs.size() < expectedCalls)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stopPeriodicTimer(timer);
        report(state, r);
    }
}
BENCHMARK(BM_PeriodicTimerUnderLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The peer: sleep 20 ms after each call, the way a loop without deadlines keeps time.
void BM_PlainSleepLoopUnderLoad(benchmark::State& state) {
    for (auto _ : state) {
        Record r;
        Load load;
        prepare(&r);
        while (r.callUs.size() < expectedCalls) {
            std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
            oneCall(&r);
        }
        report(state, r);
    }
}
BENCHMARK(BM_PlainSleepLoopUnderLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
