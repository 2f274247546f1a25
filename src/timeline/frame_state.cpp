// frame_state.cpp - the tick's values carried on to a frame's own time.
#include "timeline/frame_state.h"

#include <cmath>

#include "timeline/virtual_clock.h"

// A tick's own steps: what each value moves by when no rule touches it. Floats of a few
// thousand carry a few ten-thousandths of rounding in a step.
static const double filmStep = 0.2, blobStep = 1.0, animStep = 1.0, levelStepMost = 0.02;
static const double stepSlack = 1e-2;

static void storeFloat(std::atomic<float>& v, double value) {
    v.store(static_cast<float>(value), std::memory_order_relaxed);
}

// A clock that steps by `step`: on to the next tick's value by `part`, or held when the
// next tick does something else with it.
static double carried(double now, double next, double step, double part) {
    return std::fabs(next - now - step) <= stepSlack ? now + part * (next - now) : now;
}

// A level that steps by up to levelStepMost (or rests): the same, any step of that size.
static double carriedLevel(double now, double next, double part) {
    return std::fabs(next - now) <= levelStepMost + 1e-4 ? now + part * (next - now) : now;
}

// The keyframe time goes 1, 2, ... limit, 1, 2, ...: past the limit it wraps as the tick
// does, so that it runs on through the wrap rather than back. Left alone when a rule sets
// it (a new scene starts at 0).
static double carriedAnimFrame(double now, double next, int32_t limit, double part) {
    if (std::fabs(next - now - animStep) <= stepSlack) return now + part * animStep;
    const bool wraps = limit > 0 && next == 1.0 && now + animStep > (double)limit;
    if (!wraps) return now;
    double t = now + part * animStep;
    return t > (double)limit ? t - (double)limit : t;
}

void stateAtShowTime(const TimelineState& ticked, double showFrames, TimelineState* frame) {
    // One tick's values, whatever the timer thread does meanwhile; from here on only the
    // copies are read.
    snapshotTimelineState(ticked, frame);
    const TimelineState& now = *frame;
    const auto r = std::memory_order_relaxed;
    const uint64_t position = now.musicFrames.load(r);
    // A finished show, or a failed position, has no next tick to go towards.
    if (now.finished.load(r) || position >= (1ull << 60)) return;
    double part = (showFrames - now.tickFrames.load(r)) / (double)framesPerTick;
    if (!(part > 0.0)) return;
    if (part > 1.0) part = 1.0;

    TimelineState next;
    snapshotTimelineState(now, &next);
    timelineTick(next, (position + framesPerTick) * 4);

    const double film = relaxed(now.filmClock), blob = relaxed(now.blobClock);
    const double anim = relaxed(now.animFrame), fade = relaxed(now.fadeLevel);
    const double overlay = relaxed(now.overlayLevel);
    storeFloat(frame->filmClock, carried(film, relaxed(next.filmClock), filmStep, part));
    storeFloat(frame->blobClock, carried(blob, relaxed(next.blobClock), blobStep, part));
    storeFloat(frame->animFrame,
               carriedAnimFrame(anim, relaxed(next.animFrame), relaxed(now.animFrameLimit), part));
    storeFloat(frame->fadeLevel, carriedLevel(fade, relaxed(next.fadeLevel), part));
    storeFloat(frame->overlayLevel, carriedLevel(overlay, relaxed(next.overlayLevel), part));
}
