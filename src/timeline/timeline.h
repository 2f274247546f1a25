// timeline.h - the clock of the show: a 20 ms tick that follows the music position and
// moves the scene, phase, fades, corridor camera and the end of the show.
//
// Threads: in the show, timelineTick runs on the timer thread (one call at a time) and is
// the only writer of the state; the main thread reads the fields without locks. Every
// field is one aligned value accessed with relaxed atomics: readers need no consistent
// snapshot. No GL here.
#pragma once

#include <atomic>
#include <cstdint>

#include "assets/camera_names.h"
#include "timeline/film_noise.h"

struct PeriodicTimer;

// How the fade level moves each tick.
enum FadeMode : int32_t {
    fadeUpToOne = 1,     // up by 0.01 until it reaches 1.0
    fadeDownToZero = 2,  // down by 0.02 until it reaches 0.0
    fadeDownToOne = 3,   // down by 0.02 until it reaches 1.0: the end of a flash
};
// How the overlay level moves each tick.
enum OverlayMode : int32_t {
    overlayUp = 1,    // up by 0.01 until it reaches 1.0
    overlayDown = 2,  // down by 0.02 until it reaches 0.0
};

struct TimelineState {
    std::atomic<int32_t> scene{1};                   // 1..5
    std::atomic<int32_t> phase{0};                   // step within the scene
    std::atomic<int32_t> fadeMode{fadeUpToOne};      // FadeMode
    std::atomic<float> fadeLevel{0.0f};              // "podzial" of the glow program
    std::atomic<int32_t> overlayMode{overlayDown};   // OverlayMode
    std::atomic<float> overlayLevel{0.0f};           // intro cards of scene 3
    std::atomic<float> animFrame{0.0f};              // keyframe time of the .3ds scenes
    std::atomic<int32_t> animFrameLimit{0};          // wrap limit of animFrame
    std::atomic<int32_t> grainIndex{0};              // 1..22 once ticking
    std::atomic<uint32_t> dustNoise{dustNoiseSeed};  // the dust speck's state, moved each tick
    std::atomic<float> filmClock{0.0f};              // +0.2 a tick; 0 when scene 4 begins
    std::atomic<float> blobClock{0.0f};              // +1.0 a tick
    std::atomic<uint64_t> musicFrames{0};  // last position read, sample frames (tick only)
    std::atomic<bool> finished{false};     // the show is over
    // The camera the corridor scene is seen through: camera01..camera03.
    std::atomic<const char*> corridorCamera{camera01};
    // Set by the loading sequence: animFrameLimit from scene 3 on (the corridor's frames).
    std::atomic<int32_t> corridorFrameCount{0};
    // The last tick's show time, in sample frames from the start of the music, on the
    // clock frames are drawn at (frame_state.h): the steady music clock in the show, the
    // position the tick read on the virtual clock.
    std::atomic<double> tickFrames{0.0};
    // Odd while a tick writes: a frame copies the fields as one tick left them
    // (snapshotTimelineState).
    std::atomic<uint32_t> tickWriting{0};
};

// The show is over at the first tick whose music position is past this sample frame
// (66.89 s at 44100 Hz).
static const uint64_t showEndFrame = 2950000;

static inline float relaxed(const std::atomic<float>& v) {
    return v.load(std::memory_order_relaxed);
}
static inline int32_t relaxed(const std::atomic<int32_t>& v) {
    return v.load(std::memory_order_relaxed);
}

// One tick with the music at `positionBytes` (4 bytes a sample frame; all ones when the
// stream is gone, which ends the show): clocks, fade steps, the scene rules. `showFrames`
// is the tick's time on the clock frames are drawn at (tickFrames); negative: the position.
void timelineTick(TimelineState& state, uint64_t positionBytes, double showFrames = -1.0);

// Back to the initial values of every field (tests and offline runs start from here).
void resetTimelineState(TimelineState& state);
// Every field of `from` into `to`, as one tick left them: while a tick is writing `from`
// (the timer thread), the copy is taken again. `to` is the caller's alone.
void snapshotTimelineState(const TimelineState& from, TimelineState* to);

// The show's timeline while it plays: the music stream whose position it follows and the
// timer that ticks it. Written by the main thread in startTimeline and stopTimeline only;
// the timer thread reads it through its `user` pointer, and starting the timer orders
// those writes before the first tick.
struct TimelinePlayback {
    TimelineState* state = nullptr;  // ticked; outlives the playback
    uint32_t musicStream = 0;        // 0 without music: its position reads all ones
    PeriodicTimer* timer = nullptr;
};

// Audio device, "music.mp3" stream from `musicStartSeconds` (command line --start), a 20 ms
// timer ticking `state` on the stream's position, then playback, in that order.
void startTimeline(TimelinePlayback& playback, TimelineState& state, double musicStartSeconds);
// Stops the timer and waits for a running tick, then stops the audio.
void stopTimeline(TimelinePlayback& playback);
// The show's time now, in sample frames from the start of the music: the steady music
// clock (musicClockFrames). Negative without a music stream. Any thread.
double showClockFrames(const TimelinePlayback& playback);
