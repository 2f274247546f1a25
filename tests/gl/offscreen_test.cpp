// Framebuffers drawn into in place of the screen: the window's off-screen target, and the
// picture surface fitted to a screen of another size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "gl/gl.h"
#include "gl/offscreen.h"
#include "window/window.h"

namespace {

// Drawing goes to the target while it exists, whatever the window's own size.
TEST(OffscreenTarget, TakesTheDrawingAndReadsBack) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
    ASSERT_TRUE(platformInit() && createWindow("offscreen test", 64, 48, 32, false, true) &&
                createGlContext() && makeGlContextCurrent());
    const char* reason = "";
    ASSERT_TRUE(createOffscreenTarget(256, 256, &reason)) << reason;
    glViewport(0, 0, 256, 256);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadPixels(200, 200, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);  // outside the 64x48 window
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[2], 0);
    destroyOffscreenTarget();
    releaseGlContext();
    destroyGlContext();
    destroyWindow();
    platformShutdown();
}

TEST(PictureOnScreen, FitsWholeCentredWithItsAspect) {
    const struct {
        int pictureWidth, pictureHeight, screenWidth, screenHeight;
        ScreenRect expected;
    } cases[] = {
        {1024, 768, 1920, 1080, {240, 0, 1440, 1080}},  // bars left and right
        {1920, 1080, 1024, 768, {0, 96, 1024, 576}},    // bars above and below
        {640, 480, 640, 480, {0, 0, 640, 480}},
        {1000, 1000, 999, 500, {249, 0, 500, 500}},
        {1024, 768, 1000, 1001, {0, 125, 1000, 750}},   // an odd margin: the spare row on top
    };
    for (const auto& c : cases) {
        const ScreenRect r = fitCentred(c.pictureWidth, c.pictureHeight, c.screenWidth,
                                        c.screenHeight);
        EXPECT_EQ(std::vector<int>({r.x, r.y, r.width, r.height}),
                  std::vector<int>({c.expected.x, c.expected.y, c.expected.width,
                                    c.expected.height}))
            << c.pictureWidth << "x" << c.pictureHeight << " on " << c.screenWidth << "x"
            << c.screenHeight;
    }
}

// The picture surface exists only while the screen has another size than the picture, and
// is kept, with what was drawn on it, while neither size changes.
TEST(PictureOnScreen, SurfaceFollowsTheTwoSizes) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
    ASSERT_TRUE(platformInit() && createWindow("picture test", 64, 48, 32, false, true) &&
                createGlContext() && makeGlContextCurrent());
    Framebuffer picture;
    const char* reason = "";
    ASSERT_TRUE(fitPictureFramebuffer(&picture, 320, 180, 64, 48, &reason)) << reason;
    ASSERT_NE(picture.fbo, 0u);
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 180);
    glViewport(0, 0, 320, 180);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    ASSERT_TRUE(fitPictureFramebuffer(&picture, 320, 180, 64, 48, &reason)) << reason;
    glBindFramebuffer(GL_FRAMEBUFFER, picture.fbo);
    unsigned char pixel[4] = {};
    glReadPixels(300, 170, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[1], 255) << "the surface was made again for the same sizes";

    ASSERT_TRUE(fitPictureFramebuffer(&picture, 200, 100, 64, 48, &reason)) << reason;
    EXPECT_EQ(picture.width, 200);
    EXPECT_EQ(picture.height, 100);
    ASSERT_TRUE(fitPictureFramebuffer(&picture, 64, 48, 64, 48, &reason)) << reason;
    EXPECT_EQ(picture.fbo, 0u) << "the screen has the picture's size";
    ASSERT_TRUE(fitPictureFramebuffer(&picture, 200, 100, 64, 48, &reason)) << reason;
    ASSERT_TRUE(fitPictureFramebuffer(&picture, 0, 0, 64, 48, &reason)) << reason;
    EXPECT_EQ(picture.fbo, 0u) << "no picture size: the screen's own";
    releaseGlContext();
    destroyGlContext();
    destroyWindow();
    platformShutdown();
}

}  // namespace
