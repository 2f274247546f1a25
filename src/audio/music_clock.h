// music_clock.h - the steady music clock that real-time frames are drawn at: the played
// position of the music, smoothed between the device's position updates with the
// monotonic clock. Internal to src/audio: every audio backend (SDL, Win32, the silent
// device) feeds one through music_stream.cpp; audio.h's musicClockFrames reads it.
//
// A device tells how much it has played in steps (the SDL callback hands over 1,024
// frames, 23 ms, at a time; waveOut drivers count in their own blocks), so a frame that
// reads the position directly stands still and then jumps. The clock instead runs a line
// at the music's rate and keeps it in step with the device: every time the reported
// position changes, the change happened after the previous look and by this one, which
// bounds where the line may lie; the bounds of successive changes are intersected (and
// widened a little with time, for a device clock that drifts from the monotonic one).
// The reading is the middle of the bounds, held between what the device says it has
// played and one of its steps beyond (a stalled or finished device stops the clock there),
// and never below the previous reading.
//
// Threads: a plain record; the caller serialises (music_stream.cpp holds the music mutex).
#pragma once

#include <cstdint>

#include "audio/show_time.h"

struct MusicClock {
    double rate = showSampleRate;  // sample frames a second
    bool started = false;          // false until the first reading
    uint64_t originUs = 0;         // the first reading's time; the times below count from it
    uint64_t device = 0;           // the last position the device reported, frames
    double lookedSeconds = 0.0;    // when the device was last looked at
    // Where the line may lie, as its position at time 0: played = offset + rate * seconds.
    double offsetLow = 0.0, offsetHigh = 0.0;
    double boundsSeconds = 0.0;  // when the bounds were last widened for drift
    double largestStep = 0.0;    // the largest single update seen, frames
    double reading = 0.0;        // the last reading: readings never go back
};

// A clock that has not read anything yet, for a device playing `rate` frames a second.
void resetMusicClock(MusicClock* clock, double rate);
// One look at the device: it reports `devicePosition` frames played at monotonic time
// `nowUs`. Returns the clock's reading in frames, with a fraction. Times that go back are
// taken as the last time seen.
double readMusicClock(MusicClock* clock, uint64_t devicePosition, uint64_t nowUs);
