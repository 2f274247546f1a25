// offline.h - the show drawn on the virtual clock into an off-screen target, one frame at a
// time: the pieces of the offline renderer, also used by the frame benchmark and tests.
//
// The timeline always runs from 0, so a frame at T looks the same whatever was rendered
// before it (apart from the dust speck, which follows the one rand() sequence).
// Main thread only.
#pragma once

static const int offlineWidth = 1024, offlineHeight = 768;

// Hidden window, an off-screen 1024x1024 target bound for all drawing, the loading
// sequence, the timeline reset to 0 on the virtual clock. false with a one-line reason on
// stderr when any step fails (nothing is left open then).
bool openOffline();
// Runs the ticks up to show time `seconds` (never backwards). false once the show is over
// (the tick that ends the show has run); frames after that are not part of the show.
bool advanceShowTo(double seconds);
// drawFrame into the off-screen target, then the 1024x768 picture read back as RGB, top
// row first, into `rgb` (offlineWidth * offlineHeight * 3 bytes).
void drawOfflineFrame(unsigned char* rgb);
void closeOffline();
// How long the loading sequence took inside openOffline, in milliseconds.
double offlineLoadMilliseconds();
