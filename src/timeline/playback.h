// playback.h - the timeline in the show: the music stream it follows and the 20 ms timer
// that ticks it, started, stopped, paused and moved together.
//
// Threads: main thread only, but for showClockFrames; the timer thread ticks the state
// and publishes each tick (timeline.h).
#pragma once

#include <cstdint>

#include "timeline/timeline.h"

struct PeriodicTimer;

// The show's timeline while it plays: the music stream whose position it follows, the
// timer that ticks it and the ticks it publishes. Written by the main thread in
// startTimeline, stopTimeline and, with the timer stopped, pauseTimeline, resumeTimeline and
// seekTimeline, but for `published`, which the timer thread writes while it runs; the timer
// thread reads it through its `user` pointer, and starting the timer orders those writes
// before the first tick.
struct TimelinePlayback {
    TimelineState* state = nullptr;  // the timer thread's own while it runs; outlives the playback
    uint32_t musicStream = 0;        // 0 without music: its position reads all ones
    PeriodicTimer* timer = nullptr;  // null while paused
    PublishedTimeline published;     // every tick of `state`, for the frames to read
    bool paused = false;
};

// Audio device, "music.mp3" stream from sample frame `startFrame` (command line --start), a
// timer ticking `state` every tick on the stream's position and publishing each tick, then
// playback, in that order. `state` is the timer thread's from here until stopTimeline.
void startTimeline(TimelinePlayback& playback, TimelineState& state, uint64_t startFrame);
// Stops the timer and waits for a running tick, then stops the audio.
void stopTimeline(TimelinePlayback& playback);
// The show holds still: no more ticks (a running one finishes first), and the music stops
// where it is heard, which is where the frames' clock then stays. Main thread.
void pauseTimeline(TimelinePlayback& playback);
// Music and ticks go on from where they stopped, in step. Main thread.
void resumeTimeline(TimelinePlayback& playback);
// The show moved to `frames` (sample frames from the start of the music; no further than
// showEndFrame): the timeline as its own ticks leave it at that time, replayed from
// `loaded` (the state as loading left it, see replayTimeline), and the music from there.
// A paused show stays paused. false when the music stream is gone (it ended); the show's
// state is then left as it was. Main thread.
bool seekTimeline(TimelinePlayback& playback, const TimelineState& loaded, uint64_t frames);
// The show's time now, in sample frames from the start of the music: the steady music
// clock (musicClockFrames). Negative without a music stream. Any thread.
double showClockFrames(const TimelinePlayback& playback);
