// timeline.h - the clock of the show: a 20 ms tick that follows the music position and
// moves the scene, phase, fades, corridor camera and the end of the show.
//
// Threads: the state is a record of plain values with one writer at a time. In the show
// the timer thread ticks it (one call at a time) and publishes every tick whole; the main
// thread reads what was published, never the record itself (PublishedTimeline). On the
// virtual clock and in tests the caller's thread ticks and reads it. No GL here.
#pragma once

#include <atomic>
#include <cstdint>

#include "assets/camera_names.h"
#include "audio/show_time.h"
#include "timeline/film_noise.h"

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
    int32_t scene = 1;                   // 1..5
    int32_t phase = 0;                   // step within the scene
    int32_t fadeMode = fadeUpToOne;      // FadeMode
    float fadeLevel = 0.0f;              // "podzial" of the glow program
    int32_t overlayMode = overlayDown;   // OverlayMode
    float overlayLevel = 0.0f;           // intro cards of scene 3
    float animFrame = 0.0f;              // keyframe time of the .3ds scenes
    int32_t animFrameLimit = 0;          // wrap limit of animFrame
    int32_t grainIndex = 0;              // 1..22 once ticking
    uint32_t dustNoise = dustNoiseSeed;  // the dust speck's state, moved each tick
    float filmClock = 0.0f;              // +0.2 a tick; 0 when scene 4 begins
    float blobClock = 0.0f;              // +1.0 a tick
    uint64_t musicFrames = 0;            // last position read, sample frames
    bool finished = false;               // the show is over
    // The camera the corridor scene is seen through: camera01..camera03.
    const char* corridorCamera = camera01;
    // Set by the loading sequence: animFrameLimit from scene 3 on (the corridor's frames).
    int32_t corridorFrameCount = 0;
    // The last tick's show time, in sample frames from the start of the music, on the
    // clock frames are drawn at (frame_state.h): the steady music clock in the show, the
    // position the tick read on the virtual clock.
    double tickFrames = 0.0;
};

// The show is over at the first tick whose music position is past this sample frame
// (66.89 s at 44100 Hz).
static const uint64_t showEndFrame = 2950000;
// The same, for what people read: the show's length on the page, the end in messages.
static const double showEndSeconds = secondsAt(showEndFrame);

// Where a position the music no longer has (the stream is gone or failed: all ones) puts
// the show: past every rule of every scene, which ends it in that tick.
static const uint64_t positionGoneFrames = (1ull << 62) - 1;

// One tick with the music at `positionFrames` sample frames (musicPositionFailed, all
// ones, when the stream is gone): clocks, fade steps, the scene rules. `showFrames` is the
// tick's time on the clock frames are drawn at (tickFrames); negative: the position.
void timelineTick(TimelineState& state, uint64_t positionFrames, double showFrames = -1.0);

// The last tick as the timer thread published it, for the main thread to copy whole: a
// sequence lock over relaxed atomic words, so that a copy never mixes two ticks and
// neither side waits on the other.
struct PublishedTimeline {
    PublishedTimeline();                // holds a fresh TimelineState
    std::atomic<uint32_t> sequence{0};  // odd while a tick is being published
    std::atomic<uint64_t> words[(sizeof(TimelineState) + 7) / 8];
};
// The one writer (the timer thread, or whoever ticks before the timer starts).
void publishTick(PublishedTimeline& to, const TimelineState& from);
// Any thread: the values of one published tick. A tick takes microseconds; a copy rarely
// needs a second try.
TimelineState publishedTick(const PublishedTimeline& from);

