// The virtual clock: where ticks start, what each reads, and that it drives the very tick
// of the show.
#include "timeline/virtual_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(VirtualClock, StartFramesAreTheFlooredSampleCountWithinRange) {
    const struct {
        double seconds;
        uint64_t frames;
    } cases[] = {
        {0.0, 0},
        {1.0, 44100},
        {66.5, 2932650},
        {0.99999, 44099},  // floor, not round
        {-3.0, 0},         // before the start reads the start
        {std::nan(""), 0},
        {1e30, 1099511627776ull},  // 2^40 frames: far past the end
        {std::numeric_limits<double>::infinity(), 1099511627776ull},
    };
    for (const auto& c : cases) EXPECT_EQ(virtualStartFrames(c.seconds), c.frames) << c.seconds;
}

TEST(VirtualClock, TickNReadsStartPlusNTimes882Frames) {
    TimelineState state;
    VirtualClock clock;
    clock.startFrames = 1000;
    EXPECT_EQ(nextTickFrames(clock), 1882u);
    for (uint64_t n = 1; n <= 3; ++n) {
        tickVirtualClock(&clock, state);
        EXPECT_EQ(clock.ticks, n);
        EXPECT_EQ(state.musicFrames, 1000 + n * framesPerTick);
    }
    EXPECT_EQ(state.blobClock, 3.0f);  // the show's own tick ran three times
}

TEST(VirtualClock, ReachesTheEndOfTheShowAtTick3345) {
    TimelineState state;
    VirtualClock clock;
    while (!state.finished && clock.ticks < 10000) tickVirtualClock(&clock, state);
    EXPECT_EQ(clock.ticks, 3345u);  // 3345 * 882 = 2950290, the first position past 2950000
}

}  // namespace
