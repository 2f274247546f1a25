// The virtual clock: where ticks start, what each reads, and that it drives the very tick
// of the show.
#include "timeline/virtual_clock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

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

// Every field of two states, named where they differ.
void expectSameState(const TimelineState& a, const TimelineState& b, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(a.scene, b.scene);
    EXPECT_EQ(a.phase, b.phase);
    EXPECT_EQ(a.fadeMode, b.fadeMode);
    EXPECT_EQ(a.fadeLevel, b.fadeLevel);
    EXPECT_EQ(a.overlayMode, b.overlayMode);
    EXPECT_EQ(a.overlayLevel, b.overlayLevel);
    EXPECT_EQ(a.animFrame, b.animFrame);
    EXPECT_EQ(a.animFrameLimit, b.animFrameLimit);
    EXPECT_EQ(a.grainIndex, b.grainIndex);
    EXPECT_EQ(a.dustNoise, b.dustNoise);
    EXPECT_EQ(a.filmClock, b.filmClock);
    EXPECT_EQ(a.blobClock, b.blobClock);
    EXPECT_EQ(a.musicFrames, b.musicFrames);
    EXPECT_EQ(a.finished, b.finished);
    EXPECT_EQ(a.corridorCamera, b.corridorCamera);
    EXPECT_EQ(a.tickFrames, b.tickFrames);
}

// The state loading leaves: the two models' frame counts.
void loadedState(TimelineState* state) {
    state->animFrameLimit = 120;
    state->corridorFrameCount = 300;
}

}  // namespace

// A live seek lands where a render's frames arrive by small steps: the same ticks from 0.
// Times around what only a tick's exact position catches: the flash window, the short
// Camera02 window, scene changes, the last frame of the show.
TEST(ReplayTimeline, LandsOnTheStateTheTicksReachStepByStep) {
    const double times[] = {0.0,   0.01, 3.86,  7.26,  29.02, 29.03, 29.5, 30.27,
                            30.28, 37.3, 45.0,  58.96, 60.0,  66.89, 2950000.0 / 44100};
    TimelineState loaded;
    loadedState(&loaded);
    for (double t : times) {
        const uint64_t frames = (uint64_t)std::floor(t * 44100 + 0.5);
        // Step by step, as a render at 60 frames a second goes.
        TimelineState stepped = loaded;
        VirtualClock clock;
        for (int i = 0; i / 60.0 < t; ++i)
            advanceVirtualClock(&clock, stepped, (uint64_t)std::floor(i / 60.0 * 44100 + 0.5));
        advanceVirtualClock(&clock, stepped, frames);
        // From a state somewhere else entirely: seeks go back as well as on.
        TimelineState seeked;
        replayTimeline(loaded, frameAt(50.0), &seeked);
        replayTimeline(loaded, frames, &seeked);
        expectSameState(seeked, stepped, std::to_string(t).c_str());
        EXPECT_FALSE(seeked.finished) << t;
    }
}

// What the replay is for: a jump of the music position in one tick (how a show started
// with --start arrives) passes the flash and the corridor's second camera by; the replay
// has them as the show playing through had them.
TEST(ReplayTimeline, KeepsWhatOnlyTheTicksOnTheWayCatch) {
    TimelineState loaded, replayed, jumped;
    loadedState(&loaded);
    // Just after the flash's window (1279000..1279900): the tick at 1279782 set it off.
    const uint64_t afterFlash = 1279782 + 10 * 882;
    replayTimeline(loaded, afterFlash, &replayed);
    jumped = loaded;
    timelineTick(jumped, afterFlash);
    EXPECT_EQ(replayed.fadeMode, fadeDownToOne);
    EXPECT_GT(replayed.fadeLevel, 7.0f);
    EXPECT_EQ(jumped.fadeMode, fadeUpToOne);
    EXPECT_EQ(replayed.animFrameLimit, 300);
    // Past the Camera02 window (1334700..1335400), which the tick at 1335348 caught.
    replayTimeline(loaded, 1400000, &replayed);
    EXPECT_STREQ(replayed.corridorCamera, camera02);
    // Past the end's tick the show is over, as a still there would say.
    replayTimeline(loaded, 2950290, &replayed);
    EXPECT_TRUE(replayed.finished);
}
