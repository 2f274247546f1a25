// dynamic_resolution.h - the real-time picture drawn smaller when frames come slower than
// the 50 Hz tick, and back at the screen's pixels when there is time to spare. A software
// rasteriser (a machine without a GPU) pays for every pixel; the screen then shows the
// smaller picture scaled up, as the classic picture always was on a larger screen.
// Main thread only.
#pragma once

#include <cstdint>

struct DynamicResolution {
    double scale = 1.0;     // of the screen's size, each side; minScale .. 1
    double minScale = 1.0;  // where the band is 1024 pixels wide, the classic picture's
    uint64_t windowStartUs = 0;  // when the frames now being counted began
    int frames = 0;              // frames drawn since then
};

// A new screen size (the start, a resize): full size again, and the floor for that screen.
void resetDynamicResolution(DynamicResolution* d, int screenWidth, int screenHeight);
// One frame drawn at `nowUs`. Every half second the frame rate is looked at: below the
// tick's 50 a second the scale steps down, above 70 it steps up. True when the scale
// changed.
bool dynamicResolutionFrame(DynamicResolution* d, uint64_t nowUs);
// The size to draw at for a screen of that size: the scale applied to both sides.
void dynamicPictureSize(const DynamicResolution& d, int screenWidth, int screenHeight,
                        int* width, int* height);
