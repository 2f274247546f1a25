// show_time.h - the show's one kind of time: sample frames of the music from its start, at
// showSampleRate. The music clock speaks them, and so do the tick, the timeline's rules,
// seeks from the key to the audio device, and the frames a render draws. Whole frames (a
// position played, a seek, a tick) are uint64_t; a clock read between two positions
// carries a fraction of a frame (double), in the same unit. Seconds are only for people
// (the command line, the console, the page's seek bar, file names): they are turned into
// frames here, where they come in, and back where they go out.
//
// Plain constants and arithmetic: any room from the audio room up, any thread.
#pragma once

#include <cmath>
#include <cstdint>

static const int showSampleRate = 44100;  // sample frames a second
static const int ticksPerSecond = 50;     // the timeline's tick
static const uint32_t tickMillis = 1000 / ticksPerSecond;
static const uint64_t framesPerTick = showSampleRate / ticksPerSecond;
static_assert(showSampleRate % ticksPerSecond == 0 && 1000 % ticksPerSecond == 0,
              "a tick is a whole number of frames and of milliseconds");

// Far past any show (2^40 frames, some 790 years): where a time too large to count lands.
static const uint64_t latestShowFrame = 1ull << 40;

// A time in seconds as frames, fraction and all: the instant a frame is drawn at.
constexpr double framesAt(double seconds) { return seconds * showSampleRate; }
// Frames as seconds, for what people read.
constexpr double secondsAt(double frames) { return frames / showSampleRate; }

// `frames` held to whole frames from 0 to latestShowFrame: negative and not-a-number read
// 0, too large reads latestShowFrame.
inline uint64_t wholeFrames(double frames) {
    if (!(frames >= 0.0)) return 0;
    if (frames >= (double)latestShowFrame) return latestShowFrame;
    return (uint64_t)frames;
}
// The frame a time falls in (its floor): where --start begins the music.
inline uint64_t frameAt(double seconds) { return wholeFrames(std::floor(framesAt(seconds))); }
// The whole frame nearest to `frames`, a half rounded up: where a seek or a drawn frame's
// ticks land.
inline uint64_t nearestFrame(double frames) { return wholeFrames(std::floor(frames + 0.5)); }
// The whole frame nearest to a time in milliseconds (the page's seek bar).
inline uint64_t nearestFrameAtMillis(double millis) {
    return nearestFrame(framesAt(millis / 1000.0));
}
// Whole frames a device at `rate` has played in `micros` microseconds of its clock.
inline uint64_t framesInMicros(uint64_t micros, int rate) {
    return micros * (uint64_t)rate / 1000000u;
}
