// frame_state.h - the values a frame is drawn with: plain values made once per frame from
// the last tick, with every value that changes smoothly carried on to the frame's own show
// time (or, with poses stepped once a tick, the tick's values as they are).
//
// The tick moves the clocks and levels one step each 20 ms, so a frame that drew the tick's
// values would hold 50 poses a second whatever the display does. Here the step the next
// tick will take is worked out by running that tick on a copy, at the position it will
// read, and the frame gets the part of it that its time has covered: the keyframe time of
// the 3DS scenes (wrapping at the model's frame count, never back), filmClock (the flag,
// clouds, credits, greetings, star and scratches), blobClock, and the fade and overlay
// levels with the flash. A value the next tick changes by anything but its own step (a
// rule's reset, the flash, a fade the rules hold) keeps the tick's value until that tick
// comes: scene, phase, cuts, camera switches, the flash trigger, the end and the grain
// stay on the 20 ms grid exactly.
//
// Threads: plain functions over records the caller owns. No GL.
#pragma once

#include <cstdint>

#include "assets/camera_names.h"
#include "timeline/film_noise.h"

struct TimelineState;

// What the drawing reads of the timeline, for one frame. The scenes, the compositor and
// the film look take it as a const record and read nothing else of the timeline.
struct FrameState {
    int32_t scene = 1;                      // 1..5: the renderer, and the compose pass's look
    int32_t phase = 0;                      // step within the scene
    float fadeLevel = 0.0f;                 // "podzial" of the glow program
    float overlayLevel = 0.0f;              // intro cards of scene 3
    float animFrame = 0.0f;                 // keyframe time of the .3ds scenes
    int32_t grainIndex = 0;                 // 0 before the first tick, then 1..22
    uint32_t dustNoise = dustNoiseSeed;     // where the tick put the dust speck
    float filmClock = 0.0f;                 // scratches, flag, clouds, credits, star
    float blobClock = 0.0f;                 // the metaballs
    const char* corridorCamera = camera01;  // camera01..camera03
};

// The tick's values as they are: the frame as the show was first drawn.
FrameState frameStateOf(const TimelineState& ticked);
// `ticked` at `showFrames`, the frame's show time in sample frames from the start of the
// music, on the clock of ticked.tickFrames. Times before the tick draw its values; times a
// tick or more past it draw the next tick's.
FrameState stateAtShowTime(const TimelineState& ticked, double showFrames);
