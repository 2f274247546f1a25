// render.h - the show drawn offline on a virtual clock into PNG frames or a video file.
//
// The virtual clock: timeline tick n happens at show time n * 20 ms and reads the music
// position n * 882 sample frames (4 bytes each), the same rules as the real-time show with
// a perfectly steady timer. A frame at show time T is drawn after every tick up to T. The
// timeline always runs from 0, so a frame at T looks the same whatever was rendered before
// it (apart from the dust speck, which follows the one rand() sequence).
// Main thread only.
#pragma once

#include <cstdint>

struct Options;

// Returns the process exit status.
int runRender(const Options& options);

// ---- the pieces, for the frame benchmark and tests --------------------------------------
static const int offlineWidth = 1024, offlineHeight = 768;

// Hidden window, an off-screen 1024x1024 framebuffer object bound for all drawing, the
// loading sequence, the timeline reset to 0 on the virtual clock. false with a one-line
// reason on stderr when any step fails (nothing is left open then).
bool openOffline();
// Runs the ticks up to show time `seconds` (never backwards). false once the show is over
// (the tick that ends the show has run); frames after that are not part of the show.
bool advanceShowTo(double seconds);
// drawFrame into the framebuffer object, then the 1024x768 picture read back as RGB,
// top row first, into `rgb` (offlineWidth * offlineHeight * 3 bytes).
void drawOfflineFrame(unsigned char* rgb);
void closeOffline();
// How long the loading sequence took inside openOffline, in milliseconds.
double offlineLoadMilliseconds();
// Writes an RGB picture, top row first, as a PNG file; false with a reason on stderr.
bool writePng(const char* path, const unsigned char* rgb, int width, int height);
