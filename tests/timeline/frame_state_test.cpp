// A frame's values at its own show time: carried from the last tick towards the next by the
// part of the tick its time has covered, wrapping the keyframe time forwards, and every rule
// left on the 20 ms grid. Also the copy of one tick's values while another thread ticks.
#include "timeline/frame_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "timeline/virtual_clock.h"

namespace {

const double tick = (double)framesPerTick;

float get(const std::atomic<float>& v) { return relaxed(v); }
int32_t get(const std::atomic<int32_t>& v) { return relaxed(v); }

// The show on the virtual clock from its start, `ticks` ticks in, with the two scene
// models' frame counts of the real data's size.
void runTo(TimelineState* s, VirtualClock* clock, uint64_t ticks) {
    while (clock->ticks < ticks) tickVirtualClock(clock, *s);
}
void start(TimelineState* s) {
    resetTimelineState(*s);
    s->animFrameLimit.store(100);
    s->corridorFrameCount.store(250);
}

}  // namespace

TEST(FrameState, ValuesMoveByThePartOfTheTickTheFrameHasCovered) {
    TimelineState s, frame;
    start(&s);
    VirtualClock clock;
    runTo(&s, &clock, 250);  // scene 2: the flythrough, fading in
    ASSERT_EQ(get(s.scene), 2);
    const double at = s.tickFrames.load();
    EXPECT_EQ(at, 250.0 * tick);
    ASSERT_LT(get(s.fadeLevel), 0.9f);
    const struct {
        double part;
    } parts[] = {{0.0}, {0.25}, {0.5}, {0.875}};
    for (const auto& p : parts) {
        stateAtShowTime(s, at + p.part * tick, &frame);
        EXPECT_NEAR(get(frame.filmClock), get(s.filmClock) + 0.2 * p.part, 1e-4) << p.part;
        EXPECT_NEAR(get(frame.blobClock), get(s.blobClock) + p.part, 1e-3) << p.part;
        EXPECT_NEAR(get(frame.animFrame), get(s.animFrame) + p.part, 1e-4) << p.part;
        EXPECT_NEAR(get(frame.fadeLevel), get(s.fadeLevel) + 0.01 * p.part, 1e-5) << p.part;
        EXPECT_EQ(get(frame.grainIndex), get(s.grainIndex)) << "grain is per tick";
    }
    // Before the tick, its own values; a tick or more past it, the next tick's.
    stateAtShowTime(s, at - 100.0, &frame);
    EXPECT_EQ(get(frame.filmClock), get(s.filmClock));
    TimelineState next;
    snapshotTimelineState(s, &next);
    tickVirtualClock(&clock, next);
    stateAtShowTime(s, at + 3.0 * tick, &frame);
    EXPECT_NEAR(get(frame.filmClock), get(next.filmClock), 1e-4);
    EXPECT_NEAR(get(frame.animFrame), get(next.animFrame), 1e-4);
}

// Through the whole show, frames at eight times between every two ticks: the rules' fields
// are the tick's own, the keyframe time and the clocks never go back (the keyframe time
// wraps at the model's frame count), and a frame a whole tick on shows what that tick
// shows wherever the tick only stepped.
TEST(FrameState, RulesStayOnTheGridAndMotionNeverGoesBackThroughTheShow) {
    TimelineState s, frame, next;
    start(&s);
    VirtualClock clock;
    int wraps = 0, framesChecked = 0;
    while (!s.finished.load()) {
        snapshotTimelineState(s, &next);
        VirtualClock nextClock = clock;
        tickVirtualClock(&nextClock, next);
        const double at = s.tickFrames.load();
        double lastAnim = get(s.animFrame), lastFilm = get(s.filmClock);
        for (int k = 1; k <= 8; ++k) {
            stateAtShowTime(s, at + k * tick / 8.0, &frame);
            ++framesChecked;
            ASSERT_EQ(get(frame.scene), get(s.scene));
            ASSERT_EQ(get(frame.phase), get(s.phase));
            ASSERT_EQ(get(frame.fadeMode), get(s.fadeMode));
            ASSERT_EQ(get(frame.overlayMode), get(s.overlayMode));
            ASSERT_EQ(frame.corridorCamera.load(), s.corridorCamera.load());
            ASSERT_EQ(frame.finished.load(), s.finished.load());
            const double anim = get(frame.animFrame);
            const int32_t limit = get(s.animFrameLimit);
            if (anim < lastAnim) {
                // Only across the wrap, and then on from where it was, modulo the limit.
                ASSERT_NEAR(anim + limit - lastAnim, 0.125, 1e-3) << "tick " << clock.ticks;
                ++wraps;
            } else {
                ASSERT_LE(anim - lastAnim, 0.125 + 1e-3) << "tick " << clock.ticks;
            }
            ASSERT_GE(get(frame.filmClock), lastFilm - 1e-4) << "tick " << clock.ticks;
            lastAnim = anim;
            lastFilm = get(frame.filmClock);
        }
        // At a whole tick on: where the tick only stepped, exactly the tick's values.
        stateAtShowTime(s, at + tick, &frame);
        if (get(next.scene) == get(s.scene) && get(next.animFrame) != 0.0f) {
            ASSERT_NEAR(get(frame.animFrame), get(next.animFrame), 1e-3) << clock.ticks;
        }
        if (std::fabs(get(next.fadeLevel) - get(s.fadeLevel)) <= 0.0201) {
            ASSERT_NEAR(get(frame.fadeLevel), get(next.fadeLevel), 1e-5) << clock.ticks;
        }
        tickVirtualClock(&clock, s);
    }
    EXPECT_GT(framesChecked, 20000);
    EXPECT_GE(wraps, 2);  // the flythrough and the corridor both wrap in this run
}

TEST(FrameState, TheFlashComesOnItsTickAndFallsSmoothly) {
    TimelineState s, frame;
    start(&s);
    VirtualClock clock;
    // The tick before the flash window (1279000, 1279900): no frame leans towards it.
    while (nextTickFrames(clock) <= 1279000) tickVirtualClock(&clock, s);
    ASSERT_LT(get(s.fadeLevel), 1.1f);
    const float before = get(s.fadeLevel);
    for (double part : {0.25, 0.5, 0.99}) {
        stateAtShowTime(s, s.tickFrames.load() + part * tick, &frame);
        EXPECT_EQ(get(frame.fadeLevel), before) << part;
    }
    tickVirtualClock(&clock, s);
    ASSERT_EQ(get(s.fadeLevel), 8.0f);
    // Then it falls 0.02 a tick, and frames follow it down between ticks.
    tickVirtualClock(&clock, s);
    const float level = get(s.fadeLevel);
    stateAtShowTime(s, s.tickFrames.load() + 0.5 * tick, &frame);
    EXPECT_NEAR(get(frame.fadeLevel), level - 0.01f, 1e-5);
}

TEST(FrameState, TheEndingCardsStayFullBetweenTicks) {
    // From 2893000 every tick lowers the level to 0.98 and a rule puts it back to 1.0: the
    // frames between show 1.0 too.
    TimelineState s, frame;
    start(&s);
    VirtualClock clock;
    while (nextTickFrames(clock) <= 2900000) tickVirtualClock(&clock, s);
    ASSERT_EQ(get(s.fadeMode), fadeDownToZero);
    ASSERT_EQ(get(s.fadeLevel), 1.0f);
    for (double part : {0.3, 0.7}) {
        stateAtShowTime(s, s.tickFrames.load() + part * tick, &frame);
        EXPECT_EQ(get(frame.fadeLevel), 1.0f) << part;
    }
}

TEST(FrameState, AFinishedShowAndAFailedPositionHoldTheTicksValues) {
    TimelineState s, frame;
    start(&s);
    timelineTick(s, ~0ull);  // the stream is gone: the show ends in this tick
    ASSERT_TRUE(s.finished.load());
    stateAtShowTime(s, s.tickFrames.load() + 0.5 * tick, &frame);
    EXPECT_EQ(get(frame.filmClock), get(s.filmClock));
    EXPECT_EQ(get(frame.blobClock), get(s.blobClock));
}

// The timer thread ticks while frames copy the state: every copy holds one tick's values
// (tick n reads position n, so the blob clock, written first, and the tick's time, written
// last, agree).
TEST(FrameState, ACopyHoldsOneTicksValuesWhileAnotherThreadTicks) {
    TimelineState s;
    start(&s);
    std::atomic<bool> done{false};
    std::thread ticker([&] {
        for (uint64_t n = 1; n <= 3000000; ++n) timelineTick(s, n * 4);
        done = true;
    });
    long torn = 0, copies = 0;
    TimelineState copy;
    while (!done.load()) {
        snapshotTimelineState(s, &copy);
        if ((double)get(copy.blobClock) != copy.tickFrames.load()) ++torn;
        ++copies;
    }
    ticker.join();
    EXPECT_EQ(torn, 0) << "of " << copies << " copies";
}
