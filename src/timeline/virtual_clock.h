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
