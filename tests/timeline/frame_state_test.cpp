// A frame's values at its own show time: carried from the last tick towards the next by the
// part of the tick its time has covered, wrapping the keyframe time forwards, and every rule
// left on the 20 ms grid. Also the published tick, copied whole while another thread ticks.
#include "timeline/frame_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "timeline/virtual_clock.h"

namespace {

const double tick = (double)framesPerTick;

// The show on the virtual clock from its start, `ticks` ticks in, with the two scene
// models' frame counts of the real data's size.
void runTo(TimelineState* s, VirtualClock* clock, uint64_t ticks) {
    while (clock->ticks < ticks) tickVirtualClock(clock, *s);
}
void start(TimelineState* s) {
    *s = TimelineState();
    s->animFrameLimit = 100;
    s->corridorFrameCount = 250;
}

}  // namespace

TEST(FrameState, ValuesMoveByThePartOfTheTickTheFrameHasCovered) {
    TimelineState s;
    FrameState frame;
    start(&s);
    VirtualClock clock;
    runTo(&s, &clock, 250);  // scene 2: the flythrough, fading in
    ASSERT_EQ(s.scene, 2);
    const double at = s.tickFrames;
    EXPECT_EQ(at, 250.0 * tick);
    ASSERT_LT(s.fadeLevel, 0.9f);
    const struct { double part; } parts[] = {{0.0}, {0.25}, {0.5}, {0.875}};
    for (const auto& p : parts) {
        frame = stateAtShowTime(s, at + p.part * tick);
        EXPECT_NEAR(frame.filmClock, s.filmClock + 0.2 * p.part, 1e-4) << p.part;
        EXPECT_NEAR(frame.blobClock, s.blobClock + p.part, 1e-3) << p.part;
        EXPECT_NEAR(frame.animFrame, s.animFrame + p.part, 1e-4) << p.part;
        EXPECT_NEAR(frame.fadeLevel, s.fadeLevel + 0.01 * p.part, 1e-5) << p.part;
        EXPECT_EQ(frame.grainIndex, s.grainIndex) << "grain is per tick";
    }
    // Before the tick, its own values; a tick or more past it, the next tick's.
    frame = stateAtShowTime(s, at - 100.0);
    EXPECT_EQ(frame.filmClock, s.filmClock);
    TimelineState next = s;
    tickVirtualClock(&clock, next);
    frame = stateAtShowTime(s, at + 3.0 * tick);
    EXPECT_NEAR(frame.filmClock, next.filmClock, 1e-4);
    EXPECT_NEAR(frame.animFrame, next.animFrame, 1e-4);
}

// Through the whole show, frames at eight times between every two ticks: the rules' fields
// are the tick's own, the keyframe time and the clocks never go back (the keyframe time
// wraps at the model's frame count), and a frame a whole tick on shows what that tick
// shows wherever the tick only stepped.
TEST(FrameState, RulesStayOnTheGridAndMotionNeverGoesBackThroughTheShow) {
    TimelineState s, next;
    FrameState frame;
    start(&s);
    VirtualClock clock;
    int wraps = 0, framesChecked = 0;
    while (!s.finished) {
        next = s;
        VirtualClock nextClock = clock;
        tickVirtualClock(&nextClock, next);
        const double at = s.tickFrames;
        double lastAnim = s.animFrame, lastFilm = s.filmClock;
        for (int k = 1; k <= 8; ++k) {
            frame = stateAtShowTime(s, at + k * tick / 8.0);
            ++framesChecked;
            ASSERT_EQ(frame.scene, s.scene);
            ASSERT_EQ(frame.phase, s.phase);
            ASSERT_EQ(frame.corridorCamera, s.corridorCamera);
            ASSERT_EQ(frame.grainIndex, s.grainIndex);
            ASSERT_EQ(frame.dustNoise, s.dustNoise);
            const double anim = frame.animFrame;
            const int32_t limit = s.animFrameLimit;
            if (anim < lastAnim) {
                // Only across the wrap, and then on from where it was, modulo the limit.
                ASSERT_NEAR(anim + limit - lastAnim, 0.125, 1e-3) << "tick " << clock.ticks;
                ++wraps;
            } else {
                ASSERT_LE(anim - lastAnim, 0.125 + 1e-3) << "tick " << clock.ticks;
            }
            ASSERT_GE(frame.filmClock, lastFilm - 1e-4) << "tick " << clock.ticks;
            lastAnim = anim;
            lastFilm = frame.filmClock;
        }
        // At a whole tick on: where the tick only stepped, exactly the tick's values.
        frame = stateAtShowTime(s, at + tick);
        if (next.scene == s.scene && next.animFrame != 0.0f) {
            ASSERT_NEAR(frame.animFrame, next.animFrame, 1e-3) << clock.ticks;
        }
        if (std::fabs(next.fadeLevel - s.fadeLevel) <= 0.0201) {
            ASSERT_NEAR(frame.fadeLevel, next.fadeLevel, 1e-5) << clock.ticks;
        }
        tickVirtualClock(&clock, s);
    }
    EXPECT_GT(framesChecked, 20000);
    EXPECT_GE(wraps, 2);  // the flythrough and the corridor both wrap in this run
}

// The classic frame: every value the drawing reads, as the tick left it.
TEST(FrameState, TheClassicFrameIsTheTicksValues) {
    TimelineState s;
    start(&s);
    VirtualClock clock;
    while (nextTickFrames(clock) <= 1456000) tickVirtualClock(&clock, s);  // Camera03 now
    s.overlayLevel = 0.5f;  // no rule leaves it anywhere but 0 here
    const FrameState f = frameStateOf(s);
    EXPECT_EQ(f.scene, 3);
    EXPECT_EQ(f.phase, s.phase);
    EXPECT_EQ(f.fadeLevel, s.fadeLevel);
    EXPECT_EQ(f.overlayLevel, 0.5f);
    EXPECT_EQ(f.animFrame, s.animFrame);
    EXPECT_EQ(f.grainIndex, s.grainIndex);
    EXPECT_EQ(f.dustNoise, s.dustNoise);
    EXPECT_EQ(f.filmClock, s.filmClock);
    EXPECT_EQ(f.blobClock, s.blobClock);
    EXPECT_STREQ(f.corridorCamera, "Camera03");
    EXPECT_NE(f.dustNoise, dustNoiseSeed);
    EXPECT_GT(f.blobClock, 1000.0f);
}

TEST(FrameState, TheFlashComesOnItsTickAndFallsSmoothly) {
    TimelineState s;
    FrameState frame;
    start(&s);
    VirtualClock clock;
    // The tick before the flash window (1279000, 1279900): no frame leans towards it.
    while (nextTickFrames(clock) <= 1279000) tickVirtualClock(&clock, s);
    ASSERT_LT(s.fadeLevel, 1.1f);
    const float before = s.fadeLevel;
    for (double part : {0.25, 0.5, 0.99}) {
        frame = stateAtShowTime(s, s.tickFrames + part * tick);
        EXPECT_EQ(frame.fadeLevel, before) << part;
    }
    tickVirtualClock(&clock, s);
    ASSERT_EQ(s.fadeLevel, 8.0f);
    // Then it falls 0.02 a tick, and frames follow it down between ticks.
    tickVirtualClock(&clock, s);
    const float level = s.fadeLevel;
    frame = stateAtShowTime(s, s.tickFrames + 0.5 * tick);
    EXPECT_NEAR(frame.fadeLevel, level - 0.01f, 1e-5);
}

TEST(FrameState, TheEndingCardsStayFullBetweenTicks) {
    // From 2893000 every tick lowers the level to 0.98 and a rule puts it back to 1.0: the
    // frames between show 1.0 too.
    TimelineState s;
    FrameState frame;
    start(&s);
    VirtualClock clock;
    while (nextTickFrames(clock) <= 2900000) tickVirtualClock(&clock, s);
    ASSERT_EQ(s.fadeMode, fadeDownToZero);
    ASSERT_EQ(s.fadeLevel, 1.0f);
    for (double part : {0.3, 0.7}) {
        frame = stateAtShowTime(s, s.tickFrames + part * tick);
        EXPECT_EQ(frame.fadeLevel, 1.0f) << part;
    }
}

TEST(FrameState, AFinishedShowAndAFailedPositionHoldTheTicksValues) {
    TimelineState s;
    FrameState frame;
    start(&s);
    timelineTick(s, ~0ull);  // the stream is gone (all ones): the show ends in this tick
    ASSERT_TRUE(s.finished);
    frame = stateAtShowTime(s, s.tickFrames + 0.5 * tick);
    EXPECT_EQ(frame.filmClock, s.filmClock);
    EXPECT_EQ(frame.blobClock, s.blobClock);
}

// The timer thread ticks and publishes while frames copy what it published: every copy
// holds one tick's values (tick n reads position n, so the blob clock, early in the record,
// and the tick's time, at its end, agree).
TEST(FrameState, APublishedTickIsCopiedWholeWhileAnotherThreadTicks) {
    TimelineState s;
    start(&s);
    PublishedTimeline published;
    EXPECT_EQ(publishedTick(published).scene, 1) << "a fresh state before any tick";
    std::atomic<bool> done{false};
    std::thread ticker([&] {
        for (uint64_t n = 1; n <= 3000000; ++n) {
            timelineTick(s, n);
            publishTick(published, s);
        }
        done = true;
    });
    long torn = 0, copies = 0;
    while (!done.load()) {
        const TimelineState copy = publishedTick(published);
        if ((double)copy.blobClock != copy.tickFrames) ++torn;
        ++copies;
    }
    ticker.join();
    EXPECT_EQ(torn, 0) << "of " << copies << " copies";
    EXPECT_EQ(publishedTick(published).tickFrames, 3000000.0);
}
