// offline.h - the show drawn on the virtual clock into an off-screen target, one frame at a
// time: the pieces of the offline renderer, also used by the frame benchmark and tests.
//
// The timeline always runs from 0, and a scene model's keyframes are evaluated after it is
// drawn, so each frame shows the pose the frame before it left. drawShowFrameAt therefore
// draws the frame of the tick before T first whenever the last frame drawn was not that
// one: a frame at T then looks the same alone as in a 50-frames-a-second stretch or the
// video (apart from the dust speck, which follows the one rand() sequence).
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "app/window.h"
#include "show/resources.h"
#include "timeline/timeline.h"
#include "timeline/virtual_clock.h"

static const int offlineWidth = 1024, offlineHeight = 768;

// The show on the virtual clock, with everything it draws with. Owned by the caller,
// which keeps it in one place from openOffline to closeOffline.
struct OfflineShow {
    bool open = false;
    WindowState window;
    ShowResources resources;
    TimelineState timeline;
    VirtualClock clock;                      // from show time 0
    uint64_t drawnTicks = ~uint64_t(0);      // ticks run when the last frame was drawn; none yet
    double loadMilliseconds = 0;             // how long the loading sequence took
    std::vector<unsigned char> bottomFirst;  // the read-back picture, GL's row order
};

// Hidden window, an off-screen 1024x1024 target bound for all drawing, the loading
// sequence, the timeline reset to 0 on the virtual clock. false with a one-line reason on
// stderr when any step fails (nothing is left open then).
bool openOffline(OfflineShow& show);
// Runs the ticks up to show time `seconds` (never backwards). false once the show is over
// (the tick that ends the show has run); frames after that are not part of the show.
bool advanceShowTo(OfflineShow& show, double seconds);
// drawFrame into the off-screen target, then the 1024x768 picture read back as RGB, top
// row first, into `rgb` (offlineWidth * offlineHeight * 3 bytes).
void drawOfflineFrame(OfflineShow& show, unsigned char* rgb);
// The frame of show time `seconds` as a stretch at 50 frames a second shows it: unless the
// last frame drawn was that of the tick before, that tick's frame is drawn first and not
// kept; then advanceShowTo and drawOfflineFrame. Times never go backwards. false, with
// nothing read back, once the show is over.
bool drawShowFrameAt(OfflineShow& show, double seconds, unsigned char* rgb);
void closeOffline(OfflineShow& show);
