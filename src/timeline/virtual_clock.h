// virtual_clock.h - the show's time without a sound card or a timer: tick n happens at show
// time n * 20 ms and reads the music position start + n * 882 sample frames, the rules of
// the real-time show with a perfectly steady timer. The offline renderer and the timeline
// trace run on it. Caller's thread.
#pragma once

#include <cstdint>

#include "timeline/timeline.h"

static const uint64_t framesPerTick = 882;  // 20 ms at 44100 Hz

struct VirtualClock {
    uint64_t startFrames = 0;  // position of tick 0, sample frames
    uint64_t ticks = 0;        // ticks run so far
};

// floor(seconds * 44100) frames; starts beyond 2^40 frames (about 790 years) all read the
// same: past the end. Negative or not-a-number starts read 0.
uint64_t virtualStartFrames(double seconds);
// The position, in sample frames, that the next tick will read.
uint64_t nextTickFrames(const VirtualClock& clock);
// Runs the next tick of `state` on this clock.
void tickVirtualClock(VirtualClock* clock, TimelineState& state);
// Runs every tick whose position is at most `frames`, until the show is over: the state a
// frame at that show time is drawn from.
void advanceVirtualClock(VirtualClock* clock, TimelineState& state, uint64_t frames);
// The timeline at show time `frames`, as its own ticks leave it: `start` (the state as
// loading left it) ticked on a virtual clock from 0, as an offline frame at that time is.
// Where a live show lands when it seeks: the scene, the cuts, a flash that a tick caught,
// are those of the time itself, not of the way there.
void replayTimeline(const TimelineState& start, uint64_t frames, TimelineState* state);
