// virtual_clock.cpp - ticks on show time instead of the timer and the sound card.
#include "timeline/virtual_clock.h"

// Derives each tick's position from a count, not a running clock, so replaying from the same state
// repeats the same ticks.
uint64_t nextTickFrames(const VirtualClock& clock) {
    return clock.startFrames + (clock.ticks + 1) * framesPerTick;
}

void tickVirtualClock(VirtualClock* clock, TimelineState& state) {
    const uint64_t frames = nextTickFrames(*clock);
    // Counted only after the position is taken; otherwise the first tick would read startFrames +
    // 2 * framesPerTick.
    ++clock->ticks;
    timelineTick(state, frames);
}

void advanceVirtualClock(VirtualClock* clock, TimelineState& state, uint64_t frames) {
    while (!state.finished && nextTickFrames(*clock) <= frames)
        tickVirtualClock(clock, state);
}

void replayTimeline(const TimelineState& start, uint64_t frames, TimelineState* state) {
    *state = start;
    // Starts at 0 with no ticks run, so `frames` below framesPerTick leaves the copy unticked.
    VirtualClock clock;
    advanceVirtualClock(&clock, *state, frames);
}
