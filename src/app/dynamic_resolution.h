// dynamic_resolution.h - the real-time picture drawn with fewer samples a pixel, then
// smaller, when frames come slower than the 50 Hz tick, and back at the screen's pixels
// (then samples) when there is time to spare. A software rasteriser (a machine without a
// GPU) pays for every sample and every pixel; it gives up the multisampling first (the
// compose pass then smooths the edges itself, for a few reads a pixel), then shows a
// smaller picture scaled up, as the classic picture always was on a larger screen.
// Main thread only.
#pragma once

#include <cstdint>

struct DynamicResolution {
    double scale = 1.0;     // of the screen's size, each side; minScale .. 1
    double minScale = 1.0;  // where the band is 1024 pixels wide, the classic picture's
    uint64_t windowStartUs = 0;  // when the frames now being counted began
    int frames = 0;              // frames drawn since then
    // The scene's samples a pixel now, and what the show asks for (powers of two).
    int samples = 1, samplesWanted = 1;
    // The fewest samples that proved too slow on this screen (0: none yet): the count is
    // never taken back up to it, or the show would stutter every second trying.
    int samplesTooSlow = 0;
};

// A new screen size (the start, a resize): full size and the samples asked for again, and
// the floor for that screen.
void resetDynamicResolution(DynamicResolution* d, int screenWidth, int screenHeight,
                            int samples = 1);
// One frame drawn at `nowUs`. Every half second the frame rate is looked at: below the
// tick's 50 a second the samples are halved (straight to one below 25), and once at one
// the scale steps down; above 70 the scale steps up, and once full the samples double,
// short of what proved too slow. True when the scale or the samples changed.
bool dynamicResolutionFrame(DynamicResolution* d, uint64_t nowUs);
// The size to draw at for a screen of that size: the scale applied to both sides.
void dynamicPictureSize(const DynamicResolution& d, int screenWidth, int screenHeight,
                        int* width, int* height);
