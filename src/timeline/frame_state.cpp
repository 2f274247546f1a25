// frame_state.cpp - the tick's values carried on to a frame's own time.
#include "timeline/frame_state.h"

#include <cmath>

#include "timeline/timeline.h"
#include "timeline/virtual_clock.h"

// A tick's own steps: what each value moves by when no rule touches it. Floats of a few
// thousand carry a few ten-thousandths of rounding in a step.
static const double filmStep = 0.2, blobStep = 1.0, animStep = 1.0, levelStepMost = 0.02;
static const double stepSlack = 1e-2;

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

FrameState frameStateOf(const TimelineState& ticked) {
    FrameState f;
    f.scene = ticked.scene;
    f.phase = ticked.phase;
    f.fadeLevel = ticked.fadeLevel;
    f.overlayLevel = ticked.overlayLevel;
    f.animFrame = ticked.animFrame;
    f.grainIndex = ticked.grainIndex;
    f.dustNoise = ticked.dustNoise;
    f.filmClock = ticked.filmClock;
    f.blobClock = ticked.blobClock;
    f.corridorCamera = ticked.corridorCamera;
    return f;
}

FrameState stateAtShowTime(const TimelineState& now, double showFrames) {
    FrameState frame = frameStateOf(now);
    // A finished show, or a failed position, has no next tick to go towards.
    if (now.finished || now.musicFrames >= (1ull << 60)) return frame;
    double part = (showFrames - now.tickFrames) / (double)framesPerTick;
    if (!(part > 0.0)) return frame;
    if (part > 1.0) part = 1.0;

    TimelineState next = now;
    timelineTick(next, now.musicFrames + framesPerTick);

    frame.filmClock = (float)carried(now.filmClock, next.filmClock, filmStep, part);
    frame.blobClock = (float)carried(now.blobClock, next.blobClock, blobStep, part);
    frame.animFrame =
        (float)carriedAnimFrame(now.animFrame, next.animFrame, now.animFrameLimit, part);
    frame.fadeLevel = (float)carriedLevel(now.fadeLevel, next.fadeLevel, part);
    frame.overlayLevel = (float)carriedLevel(now.overlayLevel, next.overlayLevel, part);
    return frame;
}
