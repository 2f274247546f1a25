// dynamic_resolution.cpp - the real-time picture's size from the frame rate.
#include "app/dynamic_resolution.h"

#include <algorithm>
#include <cmath>

#include "show/picture_layout.h"

// Turns counted frames into a picture scale and a sample count, both kept in the caller's
// DynamicResolution. The reset sets the floor and the starting values for a screen, the per-frame
// call counts frames and makes at most one change per window, and the size function applies the
// scale to both sides. After a change the caller has to ask for the size again, as nothing here
// stores it.
static const uint64_t windowUs = 500000;  // frames are counted over half a second
static const double slowRate = 50.0;      // below the tick rate: draw smaller
static const double fastRate = 70.0;      // well above it: draw larger
static const double step = 0.85;          // each side, per change

void resetDynamicResolution(DynamicResolution* d, int screenWidth, int screenHeight,
                            int samples) {
    const PictureLayout full = layoutPicture(screenWidth, screenHeight, fitBand);
    // With classicPictureWidth at 1024, a band 2048 pixels wide gives a floor of 0.5. A band no
    // wider than the classic picture gives 1.0, which pins the scale at full size.
    d->minScale = full.width > classicPictureWidth ? (double)classicPictureWidth / full.width : 1.0;
    d->scale = 1.0;
    d->samples = d->samplesWanted = std::max(1, samples);
    d->samplesTooSlow = 0;
    d->windowStartUs = 0;
    d->frames = 0;
}

bool dynamicResolutionFrame(DynamicResolution* d, uint64_t nowUs) {
    // The frame that starts the clock is not counted, as no interval has ended with it yet.
    if (d->windowStartUs == 0 || nowUs < d->windowStartUs) {
        d->windowStartUs = nowUs;
        d->frames = 0;
        return false;
    }
    ++d->frames;
    const uint64_t elapsed = nowUs - d->windowStartUs;
    if (elapsed < windowUs) return false;
    const double rate = d->frames * 1e6 / (double)elapsed;
    d->windowStartUs = nowUs;
    d->frames = 0;
    if (rate < slowRate && d->samples > 1) {
        // At 40 frames a second 8 samples become 4, at 20 they become 1; either way 8 is
        // remembered, so later doubling stops at 4.
        d->samplesTooSlow = d->samples;
        d->samples = rate < slowRate / 2 ? 1 : d->samples / 2;
        return true;
    }
    double scale = d->scale;
    if (rate < slowRate) scale = std::max(d->minScale, scale * step);
    else if (rate > fastRate) scale = std::min(1.0, scale / step);
    // Tests the stored scale, not the new one, so samples rise no sooner than the window after
    // full size is reached.
    if (rate > fastRate && d->scale == 1.0 && d->samples < d->samplesWanted &&
        (d->samplesTooSlow == 0 || d->samples * 2 < d->samplesTooSlow)) {
        d->samples *= 2;
        return true;
    }
    // Within a hair of the ends, the ends themselves.
    if (scale > 0.995) scale = 1.0;
    if (scale < d->minScale * 1.005) scale = d->minScale;
    if (scale == d->scale) return false;
    d->scale = scale;
    return true;
}

void dynamicPictureSize(const DynamicResolution& d, int screenWidth, int screenHeight,
                        int* width, int* height) {
    *width = std::max(1, (int)std::lround(screenWidth * d.scale));
    *height = std::max(1, (int)std::lround(screenHeight * d.scale));
}
