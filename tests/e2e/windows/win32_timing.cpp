// win32_timing: measures what the show's clock rests on, on Windows or under Wine - the
// 20 ms timer (calls a second, lateness against the grid) and the music position against
// the clock (on a sound device when one opens, else on the silent device). A measurement,
// not a test: it prints figures and always ends with status 0 unless it cannot run.
//
//   win32_timing [MUSIC.mp3 [SECONDS]]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "os/clock.h"
#include "os/timer.h"

namespace {

struct Ticks {
    uint64_t startUs = 0;
    std::vector<uint64_t> at;  // written by the timer thread only, read after the stop
};

void tick(void* user) {
    Ticks* t = static_cast<Ticks*>(user);
    if (t->at.size() < t->at.capacity()) t->at.push_back(monotonicMicros());
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 2 ? atof(argv[2]) : 3.0;
    if (!(seconds > 0 && seconds < 600)) {
        fprintf(stderr, "win32_timing: SECONDS must be between 0 and 600\n");
        return 2;
    }

    Ticks ticks;
    ticks.at.reserve((size_t)(seconds * 100) + 16);
    ticks.startUs = monotonicMicros();
    PeriodicTimer* timer = startPeriodicTimer(20, tick, &ticks);
    if (!timer) {
        fprintf(stderr, "win32_timing: no timer\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stopPeriodicTimer(timer);
    // Lateness of each call behind its own deadline on the grid start + k * 20 ms.
    std::vector<double> lateMs;
    for (uint64_t at : ticks.at) {
        uint64_t since = at - ticks.startUs;
        lateMs.push_back((since % 20000u) / 1000.0);
    }
    std::sort(lateMs.begin(), lateMs.end());
    double mean = 0;
    for (double l : lateMs) mean += l;
    if (!lateMs.empty()) mean /= lateMs.size();
    printf(
        "timer: %zu calls in %.2f s = %.1f a second; lateness mean %.2f ms, median %.2f ms, max "
        "%.2f ms\n",
        ticks.at.size(), seconds, ticks.at.size() / seconds, mean,
        lateMs.empty() ? 0.0 : lateMs[lateMs.size() / 2], lateMs.empty() ? 0.0 : lateMs.back());

    if (argc > 1) {
        bool device = audioInit(44100);
        uint32_t stream = musicStreamCreate(argv[1], false);
        if (!stream) return 1;
        audioStart();
        uint64_t start = monotonicMicros();
        musicPlay(stream);
        printf("music (%s):\n", device ? "sound device" : "silent device");
        uint64_t firstMoveUs = 0;
        for (int i = 1; i <= (int)(seconds * 4); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            uint64_t now = monotonicMicros(), position = musicPosition(stream);
            double clock = (now - start) / 1e6,
                   played = position == musicPositionFailed ? -1 : position / 44100.0;
            if (!firstMoveUs && position != musicPositionFailed && position > 0)
                firstMoveUs = now - start;
            if (i % 4 == 0)
                printf("  after %.2f s the position says %.3f s (%+.3f)\n", clock, played,
                       played - clock);
        }
        printf("  first movement seen after %.3f s\n", firstMoveUs / 1e6);
        audioStop();
    }
    return 0;
}
