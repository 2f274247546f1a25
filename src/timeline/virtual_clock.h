// virtual_clock.h - the show's time without a sound card or a timer: tick n happens n ticks
// into the show and reads the music position start + n * framesPerTick, the rules of
// the real-time show with a perfectly steady timer. The offline renderer and the timeline
// trace run on it. Caller's thread.
#pragma once

#include <cstdint>

#include "audio/show_time.h"
#include "timeline/timeline.h"

struct VirtualClock {
    uint64_t startFrames = 0;  // position of tick 0, sample frames
    uint64_t ticks = 0;        // ticks run so far
};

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
