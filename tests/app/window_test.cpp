// The window and its context in a real GL context under Xvfb: the windowed and full-screen
// surfaces, the GL state everything starts from, the view, the fallback question.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "gl/gl.h"

#include <unistd.h>

#include <string>

#include "app/shell.h"
#include "app/window.h"
#include "window/events.h"
#include "window/message_box.h"
#include "window/window.h"

namespace {
const char* const title = ".: Zumbrel's KordalVimmer :.";

class ShowWindow : public ::testing::Test {
protected:
    void SetUp() override {
        setMessageBoxesSilent(true);  // an unexpected box must not wait for anyone
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
    }
    void TearDown() override { closeWindow(window); }
    WindowState window;
};

// The show draws into a 1024x768 surface, whatever the window's size.
void expectPictureSurface() {
    int w = 0, h = 0;
    drawableSize(&w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1024);
    EXPECT_EQ(viewport[3], 768);
}

// Where a 1024x768 picture shown whole, centred and scaled lies in a width x height area.
struct Fitted {
    int x, y, width, height;
};
Fitted fitPicture(int width, int height) {
    Fitted f{0, 0, width, width * 768 / 1024};
    if (f.height > height) {
        f.height = height;
        f.width = height * 1024 / 768;
    }
    f.x = (width - f.width) / 2;
    f.y = (height - f.height) / 2;
    return f;
}

// "R,G,B" of one pixel of the screen, rows counted from the top.
std::string screenPixel(Display* display, int x, int yFromTop) {
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), x, yFromTop, 1, 1, AllPlanes, ZPixmap);
    if (!image) return "no image";
    unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return std::to_string((value >> 16) & 255) + "," + std::to_string((value >> 8) & 255) + "," +
           std::to_string(value & 255);
}
}  // namespace

TEST_F(ShowWindow, WindowedOpenGivesACurrentContextAndTheStartingState) {
    ASSERT_TRUE(openWindow(window, title, 1024, 768, 32, false, false, windowFixed));
    EXPECT_FALSE(window.fullscreen);
    EXPECT_TRUE(glContextExists());
    expectPictureSurface();
    GLdouble clearDepth = 0;
    glGetDoublev(GL_DEPTH_CLEAR_VALUE, &clearDepth);
    EXPECT_EQ(clearDepth, 1.0);  // resizeView asked for 20, GL clamps, initGlState sets 1
    for (GLenum cap : {GL_DEPTH_TEST, GL_TEXTURE_2D, GL_COLOR_MATERIAL, GL_CULL_FACE})
        EXPECT_TRUE(glIsEnabled(cap)) << "capability 0x" << std::hex << cap;
    GLint depthFunc = 0, shadeModel = 0, depthBits = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    EXPECT_EQ(shadeModel, GL_SMOOTH);
    EXPECT_GE(depthBits, 24);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    closeWindow(window);
    EXPECT_FALSE(glContextExists());
    EXPECT_FALSE(windowExists());
}

TEST_F(ShowWindow, ZeroHeightIsTakenAsOneAndNoContextMeansNothingHappens) {
    resizeView(800, 0);  // before any context: ignored
    ASSERT_TRUE(openWindow(window, title, 1024, 768, 32, false, false, windowFixed));
    resizeView(800, 0);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 1);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// A full-screen mode of another size than the picture (Xvfb offers only its own): the show
// still draws a 1024x768 picture, and the screen shows it whole, centred, with black around.
TEST_F(ShowWindow, FullScreenShowsThePictureWholeAndCentred) {
    ASSERT_TRUE(openWindow(window, title, 1024, 768, 32, true, false, windowFixed));
    if (!window.fullscreen) GTEST_SKIP() << "no full-screen mode here";
    int w = 0, h = 0, sw = 0, sh = 0;
    drawableSize(&w, &h);
    screenSize(&sw, &sh);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    if (sw == 1024 && sh == 768) GTEST_SKIP() << "the screen has the picture's size";
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    swapBuffers();
    // Where the picture must be on the screen.
    const Fitted fit = fitPicture(sw, sh);
    const int x = fit.x, y = fit.y, outW = fit.width, outH = fit.height;
    // What the screen shows, read back from the X server.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XSync(display, False);
    auto pixel = [&](int px, int pyFromBottom) {
        return screenPixel(display, px, sh - 1 - pyFromBottom);
    };
    EXPECT_EQ(pixel(sw / 2, sh / 2), "255,0,0");
    EXPECT_EQ(pixel(x + 2, y + 2), "255,0,0");
    EXPECT_EQ(pixel(x + outW - 3, y + outH - 3), "255,0,0");
    if (x > 0) {
        EXPECT_EQ(pixel(x / 2, sh / 2), "0,0,0");
    }
    if (y > 0) {
        EXPECT_EQ(pixel(sw / 2, y / 2), "0,0,0");
        EXPECT_EQ(pixel(sw / 2, sh - 1 - y / 2), "0,0,0");
    }
    XCloseDisplay(display);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// No full-screen mode as large as asked: the question "Nie ma fulskrina. W oknie?" decides.
TEST_F(ShowWindow, RefusedModeAsksAndNoEndsWithoutAWindow) {
    presetMessageBoxAnswer("Nie ma fulskrina. W oknie?", boxAnswerNo);
    testing::internal::CaptureStderr();
    bool opened = openWindow(window, title, 16384, 16384, 32, true, false, windowFixed);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(opened);
    EXPECT_FALSE(windowExists());
    EXPECT_NE(err.find("Nie ma fulskrina. W oknie?"), std::string::npos) << err;
    EXPECT_NE(err.find("To ja znikam."), std::string::npos) << err;
}

TEST_F(ShowWindow, RefusedModeAsksAndYesOpensAWindow) {
    presetMessageBoxAnswer("Nie ma fulskrina. W oknie?", boxAnswerYes);
    testing::internal::CaptureStderr();
    bool opened = openWindow(window, title, 2048, 2048, 32, true, false, windowFixed);
    std::string err = testing::internal::GetCapturedStderr();
    int sw = 0, sh = 0;
    screenSize(&sw, &sh);
    if (opened && sw >= 2048 && sh >= 2048 && window.fullscreen)
        GTEST_SKIP() << "the screen is that large";
    ASSERT_TRUE(opened) << err;
    EXPECT_FALSE(window.fullscreen);
    EXPECT_NE(err.find("Nie ma fulskrina. W oknie?"), std::string::npos) << err;
    EXPECT_EQ(err.find("To ja znikam."), std::string::npos) << err;
}

// A window the window manager makes larger, narrower or smaller: the show keeps drawing its
// 1024x768 picture, and the window shows all of it, top and bottom bands included, centred
// and scaled, with black around.
TEST_F(ShowWindow, ResizedWindowShowsThePictureWholeAndCentred) {
    const struct { int width, height; } sizes[] = {{1280, 720}, {800, 900}, {512, 384}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        ShellInput input;
        ASSERT_TRUE(openWindow(window, title, 1024, 768, 32, false, false, windowFixed));
        glewInit();  // framebuffer objects, to read the window's own buffer back
        ASSERT_NE(glBindFramebuffer, nullptr);
        setWindowSize(size.width, size.height);
        // The resize comes back as an event, as it would from the window manager.
        bool resized = false;
        for (int pass = 0; pass < 200 && !resized; ++pass) {
            PlatformEvent event;
            while (pollEvent(&event)) {
                handleWindowEvent(input, event);
                resized |= event.kind == eventResize;
            }
            if (!resized) usleep(10000);
        }
        ASSERT_TRUE(resized);
        expectPictureSurface();
        // The picture: red, with a blue band along its top and a green one along its bottom
        // (where the show's letterbox bars are). Two frames, as the show draws them one after
        // another: a driver may take the window's new size only at a swap.
        for (int frame = 0; frame < 2; ++frame) {
            glDisable(GL_SCISSOR_TEST);
            glClearColor(1, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 668, 1024, 100);
            glClearColor(0, 0, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glScissor(0, 0, 1024, 100);
            glClearColor(0, 1, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glDisable(GL_SCISSOR_TEST);
            swapBuffers();
        }
        const Fitted fit = fitPicture(size.width, size.height);
        const int x = fit.x, y = fit.y, outW = fit.width, outH = fit.height;
        // What the window was last given, read from its own back buffer (the screen itself may
        // show other tests' windows over it).
        GLint readFramebuffer = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        auto pixel = [&](int px, int pyFromTop) {
            unsigned char rgba[4] = {};
            glReadPixels(px, size.height - 1 - pyFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            return std::to_string(rgba[0]) + "," + std::to_string(rgba[1]) + "," +
                   std::to_string(rgba[2]);
        };
        EXPECT_EQ(pixel(x + outW / 2, y + outH / 2), "255,0,0") << "the middle of the picture";
        EXPECT_EQ(pixel(x + outW / 2, y + 2), "0,0,255") << "the top band";
        EXPECT_EQ(pixel(x + outW / 2, y + outH - 3), "0,255,0") << "the bottom band";
        if (x > 1) {
            EXPECT_EQ(pixel(x / 2, size.height / 2), "0,0,0") << "left of the picture";
        }
        if (y > 1) {
            EXPECT_EQ(pixel(size.width / 2, y / 2), "0,0,0") << "above the picture";
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)readFramebuffer);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        closeWindow(window);
    }
}

// Pumps events until a resize comes back from the window system; its size, or 0 x 0.
static PlatformEvent awaitResize() {
    ShellInput input;
    for (int pass = 0; pass < 200; ++pass) {
        PlatformEvent event;
        while (pollEvent(&event)) {
            handleWindowEvent(input, event);
            if (event.kind == eventResize) return event;
        }
        usleep(10000);
    }
    return PlatformEvent{};
}

// Not classic: the window draws at its own drawable pixels, whatever size it is given, and
// every resize says the new size and re-lays out the view.
TEST_F(ShowWindow, NativeWindowDrawsAtItsPixelsAndFollowsResizes) {
    ASSERT_TRUE(openWindow(window, title, 1024, 768, 32, false, false, windowNative));
    int w = 0, h = 0, sw = 0, sh = 0;
    drawableSize(&w, &h);
    screenSize(&sw, &sh);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    EXPECT_EQ(sw, w);
    EXPECT_EQ(sh, h);
    const struct { int width, height; } sizes[] = {{1280, 720}, {640, 900}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        setWindowSize(size.width, size.height);
        const PlatformEvent resized = awaitResize();
        ASSERT_EQ(resized.kind, eventResize);
        EXPECT_EQ(resized.width, size.width);
        EXPECT_EQ(resized.height, size.height);
        drawableSize(&w, &h);
        EXPECT_EQ(w, size.width);
        EXPECT_EQ(h, size.height);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], size.width);
        EXPECT_EQ(viewport[3], size.height);
    }
    // A smaller picture, as dynamic resolution asks for, is what the show draws into; the
    // window keeps its size, and the drawable's own size comes back with 0 x 0.
    setPictureSize(320, 180);
    drawableSize(&w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 180);
    screenSize(&sw, &sh);
    EXPECT_EQ(sw, 640);
    EXPECT_EQ(sh, 900);
    setPictureSize(0, 0);
    drawableSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 900);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Not classic, full screen: no display mode is asked for (no question), and the window
// covers the whole screen at its own resolution, drawn at its pixels.
TEST_F(ShowWindow, NativeFullScreenCoversTheScreenWithNoModeChange) {
    presetMessageBoxAnswer("Nie ma fulskrina. W oknie?", boxAnswerNo);
    testing::internal::CaptureStderr();
    const bool opened = openWindow(window, title, 1024, 768, 32, true, false, windowNative);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened) << err;
    EXPECT_TRUE(window.fullscreen);
    EXPECT_EQ(err.find("Nie ma fulskrina"), std::string::npos) << err;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const int rootWidth = DisplayWidth(display, DefaultScreen(display));
    const int rootHeight = DisplayHeight(display, DefaultScreen(display));
    XCloseDisplay(display);
    int w = 0, h = 0;
    drawableSize(&w, &h);
    EXPECT_EQ(w, rootWidth);
    EXPECT_EQ(h, rootHeight);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], rootWidth);
    EXPECT_EQ(viewport[3], rootHeight);
}
