// offline.h - the show drawn on the virtual clock into an off-screen target, one frame at a
// time: the pieces of the offline renderer, also used by the frame benchmark and tests.
//
// The timeline always runs from 0. A frame at show time T is drawn with the ticks up to T
// and every smoothly changing value carried on to T itself (frame_state.h), the scene
// models evaluated at it before drawing: every frame of a stretch shows its own time's
// pose, at any frame rate.
//
// With poses stepped once a tick (ShowBehaviour::framesAtOwnTime off) frames show the poses
// as the show was first drawn: the last tick's values, and a scene model's keyframes
// evaluated after it is drawn, so that each frame shows the pose the frame before it left.
// drawShowFrameAt then draws the frame of the tick before T first whenever the last frame
// drawn was not that one: a frame at T looks the same alone as in a 50-frames-a-second
// stretch or the video (apart from the dust speck).
// Main thread only.
#pragma once

#include <cstdint>

#include "app/settings.h"
#include "app/setup.h"
#include "show/compose.h"
#include "timeline/frame_state.h"
#include "timeline/virtual_clock.h"

// What the offline frames are drawn at, from the settings (offlineOutput).
struct OfflineOutput {
    int width = renderDefaultWidth, height = renderDefaultHeight;  // pixels
    // The scene's samples a pixel (renderSamples): multisampled as far as the driver goes,
    // supersampled for the rest.
    int samples = renderDefaultSamples;
};
// The render's output: the settings' size (cut to the band with --crop band) and samples.
OfflineOutput offlineOutput(const Settings& settings);

// The show on the virtual clock, with everything it draws with. Owned by the caller,
// which keeps it in one place from openOffline to closeOffline.
struct OfflineShow {
    ShowSetup setup;  // setup.timeline is the one the virtual clock runs
    OfflineOutput output;
    ShowBehaviour behaviour;
    ComposeSettings compose;             // the frames' samples, supersampled, and curves
    VirtualClock clock;                  // from show time 0
    uint64_t drawnTicks = ~uint64_t(0);  // ticks run when the last frame was drawn; none yet
    FrameState lastDrawn;                // what the last frame was drawn with
};

// Settings for frames of width x height with `samples` a pixel, drawn as `behaviour` says
// (tests and benchmarks, which have no command line).
Settings offlineSettings(int width, int height, int samples, const ShowBehaviour& behaviour);

// The show opened hidden (openShow) at the settings' output, the timeline at 0 on the
// virtual clock. false with the failure when it does not open (nothing is left open then).
bool openOffline(OfflineShow& show, const Settings& settings, SetupFailure* failure = nullptr);
// The size of the frames drawOfflineFrame reads back.
void offlineFrameSize(const OfflineShow& show, int* width, int* height);
// Runs the ticks up to show time `seconds` (never backwards). false once the show is over
// (the tick that ends the show has run); frames after that are not part of the show.
bool advanceShowTo(OfflineShow& show, double seconds);
// drawFrame with the last tick's values into the off-screen target, then the picture read
// back as RGB, top row first, into `rgb` (width * height * 3 bytes of offlineFrameSize).
void drawOfflineFrame(OfflineShow& show, unsigned char* rgb);
// The frame of show time `seconds`: advanceShowTo, then drawn at that time. Poses stepped
// once a tick: as a stretch at 50 frames a second shows it (unless the last frame drawn was
// that of the tick before, that tick's frame is drawn first and not kept), then
// drawOfflineFrame. Times never go backwards. false, with nothing read back, once the show
// is over.
bool drawShowFrameAt(OfflineShow& show, double seconds, unsigned char* rgb);
// The values the last frame was drawn with (tests, traces); the first tick's before any.
const FrameState& lastOfflineFrameState(const OfflineShow& show);
void closeOffline(OfflineShow& show);
