// The real-time picture's size from the frame rate: down while frames come slower than the
// tick, never below a band 1024 pixels wide, back up when there is time to spare.
#include <gtest/gtest.h>

#include "app/dynamic_resolution.h"

namespace {
// Frames at a steady rate for `seconds`; how many times the scale changed.
int run(DynamicResolution* d, uint64_t* now, double fps, double seconds) {
    int changes = 0;
    const uint64_t step = (uint64_t)(1e6 / fps);
    for (uint64_t end = *now + (uint64_t)(seconds * 1e6); *now < end; *now += step)
        changes += dynamicResolutionFrame(d, *now);
    return changes;
}
}  // namespace

TEST(DynamicResolution, SlowFramesShrinkThePictureDownToTheClassicBandWidth) {
    DynamicResolution d;
    resetDynamicResolution(&d, 1920, 1080);
    EXPECT_EQ(d.scale, 1.0);
    EXPECT_NEAR(d.minScale, 1024.0 / 1920.0, 1e-9);
    uint64_t now = 1000000;
    EXPECT_GT(run(&d, &now, 20, 1.2), 0);
    EXPECT_LT(d.scale, 1.0);
    run(&d, &now, 20, 30);
    EXPECT_EQ(d.scale, d.minScale);
    int w = 0, h = 0;
    dynamicPictureSize(d, 1920, 1080, &w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 576);
    // Quick frames step it up; steady near the tick rate, it stays where it is.
    const double settled = d.scale;
    EXPECT_GE(run(&d, &now, 80, 1.2), 1);
    EXPECT_GT(d.scale, settled);
    run(&d, &now, 55, 1);  // past the half second that mixes the two rates
    const double kept = d.scale;
    EXPECT_EQ(run(&d, &now, 55, 5), 0);
    EXPECT_EQ(d.scale, kept);
    // Fast again: back to the screen's own pixels, and no further.
    run(&d, &now, 200, 30);
    EXPECT_EQ(d.scale, 1.0);
    dynamicPictureSize(d, 1920, 1080, &w, &h);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
}

TEST(DynamicResolution, ScreensNoWiderThanTheClassicBandKeepTheirPixels) {
    const struct { int width, height; } screens[] = {{1024, 768}, {800, 600}, {1024, 2000}};
    for (const auto& s : screens) {
        DynamicResolution d;
        resetDynamicResolution(&d, s.width, s.height);
        EXPECT_EQ(d.minScale, 1.0);
        uint64_t now = 1;
        EXPECT_EQ(run(&d, &now, 10, 10), 0);
        EXPECT_EQ(d.scale, 1.0);
    }
}

// Samples go before pixels, and come back after them, but never to a count that was too
// slow on this screen.
TEST(DynamicResolution, SamplesAreGivenUpBeforePixelsAndNotTriedAgainWhenTooSlow) {
    DynamicResolution d;
    resetDynamicResolution(&d, 1920, 1080, 4);
    EXPECT_EQ(d.samples, 4);
    uint64_t now = 1000000;
    // 40 frames a second: halved, then one, and only then smaller.
    run(&d, &now, 40, 0.6);
    EXPECT_EQ(d.samples, 2);
    EXPECT_EQ(d.scale, 1.0);
    run(&d, &now, 40, 0.5);
    EXPECT_EQ(d.samples, 1);
    EXPECT_EQ(d.scale, 1.0);
    run(&d, &now, 40, 0.5);
    EXPECT_EQ(d.samples, 1);
    EXPECT_LT(d.scale, 1.0);
    // Time to spare: the pixels first, then samples, short of the two that were too slow.
    run(&d, &now, 200, 30);
    EXPECT_EQ(d.scale, 1.0);
    EXPECT_EQ(d.samples, 1);

    // Very slow frames give up every sample at once; a fast screen takes them all back.
    resetDynamicResolution(&d, 1920, 1080, 8);
    run(&d, &now, 20, 0.6);
    EXPECT_EQ(d.samples, 1);
    EXPECT_EQ(d.scale, 1.0);
    resetDynamicResolution(&d, 1920, 1080, 8);
    run(&d, &now, 55, 5);
    EXPECT_EQ(d.samples, 8);
    d.samples = 2;
    run(&d, &now, 200, 5);
    EXPECT_EQ(d.samples, 8);
}
