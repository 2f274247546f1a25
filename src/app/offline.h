// offline.h - the show drawn on the virtual clock into an off-screen target, one frame at a
// time: the pieces of the offline renderer, also used by the frame benchmark and tests.
//
// The timeline always runs from 0. A frame at show time T is drawn with the ticks up to T
// and every smoothly changing value carried on to T itself (frame_state.h), the scene
// models evaluated at it before drawing: every frame of a stretch shows its own time's
// pose, at any frame rate.
//
// Classic frames (--classic) show the poses as the show was first drawn: the last tick's
// values, and a scene model's keyframes evaluated after it is drawn, so that each frame
// shows the pose the frame before it left. drawShowFrameAt then draws the frame of the tick
// before T first whenever the last frame drawn was not that one: a frame at T looks the
// same alone as in a 50-frames-a-second stretch or the video (apart from the dust speck).
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "app/gl_check.h"
#include "app/window.h"
#include "audio/show_time.h"
#include "show/picture_layout.h"
#include "show/resources.h"
#include "timeline/frame_state.h"
#include "timeline/timeline.h"
#include "timeline/virtual_clock.h"

// What the offline frames are drawn at.
struct OfflineOutput {
    int width = classicPictureWidth, height = classicPictureHeight;  // pixels
    // --classic: the classic picture with its bars, and each tick's pose with the scene
    // models one draw behind, as the show was first drawn. Else the band fitted whole, and
    // every frame at its own time.
    bool classic = true;
    // The scene's samples a pixel (renderSamples): multisampled as far as the driver goes,
    // supersampled for the rest.
    int samples = 1;
};

// The show on the virtual clock, with everything it draws with. Owned by the caller,
// which keeps it in one place from openOffline to closeOffline.
struct OfflineShow {
    bool open = false;
    OfflineOutput output;
    PictureLayout layout;  // the output's, laid out once by openOffline
    WindowState window;
    ShowResources resources;
    TimelineState timeline;
    VirtualClock clock;                  // from show time 0
    uint64_t drawnTicks = ~uint64_t(0);  // ticks run when the last frame was drawn; none yet
    double loadMilliseconds = 0;         // how long the loading sequence took
    FrameState lastDrawn;                // what the last frame was drawn with
    GlCheck glCheck;                     // a test run's GL errors (gl_check.h)
};

// Hidden window, an off-screen target of the output's size bound for all drawing, the
// loading sequence, the timeline reset to 0 on the virtual clock. false with a one-line
// reason on stderr when any step fails (nothing is left open then); *failureStatus (when
// given) is then 2 for a size past what the driver draws, found before anything is drawn
// or loaded, else 1.
bool openOffline(OfflineShow& show, const OfflineOutput& output = OfflineOutput(),
                 int* failureStatus = nullptr);
// The size of the frames drawOfflineFrame reads back.
void offlineFrameSize(const OfflineShow& show, int* width, int* height);
// Runs the ticks up to show time `showFrames` (sample frames from the start of the music,
// with a fraction; never backwards). false once the show is over (the tick that ends the
// show has run); frames after that are not part of the show.
bool advanceShowTo(OfflineShow& show, double showFrames);
// drawFrame with the last tick's values into the off-screen target, then the picture read
// back as RGB, top row first, into `rgb` (width * height * 3 bytes of offlineFrameSize).
void drawOfflineFrame(OfflineShow& show, unsigned char* rgb);
// The frame of show time `showFrames`: advanceShowTo, then drawn at that time. Classic: as a
// stretch at 50 frames a second shows it (unless the last frame drawn was that of the tick
// before, that tick's frame is drawn first and not kept), then drawOfflineFrame. Times never
// go backwards. false, with nothing read back, once the show is over.
bool drawShowFrameAt(OfflineShow& show, double showFrames, unsigned char* rgb);
// The values the last frame was drawn with (tests, traces); the first tick's before any.
const FrameState& lastOfflineFrameState(const OfflineShow& show);
void closeOffline(OfflineShow& show);
// The pixels of a rectangle of what is bound for drawing (x, y from the bottom left) as
// RGB, top row first, into width * height * 3 bytes: frames read back, and the live
// show's screenshots.
void readPixelsTopFirst(int x, int y, int width, int height, unsigned char* rgb);
