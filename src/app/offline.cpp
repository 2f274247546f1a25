// offline.cpp - the show on the virtual clock: a hidden window, an off-screen target, the
// loading sequence, then ticks and frames on demand.
#include "app/offline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/loading.h"
#include "app/window.h"
#include "audio/sample_rate.h"
#include "gl/gl.h"
#include "os/files.h"
#include "show/compose.h"
#include "show/resources.h"
#include "timeline/frame_state.h"
#include "timeline/timeline.h"
#include "timeline/virtual_clock.h"
#include "window/message_box.h"
#include "window/window.h"

static const uint64_t noFrameDrawn = ~(uint64_t)0;

static void fail(const char* format, const char* detail) {
    fprintf(stderr, "kordalvimmer: ");
    fprintf(stderr, format, detail);
    fputc('\n', stderr);
}

// The output and the scene texture that goes with it (`l`, its layout) must fit the
// driver's largest renderbuffer, texture and viewport. Empty when they do, else why not.
static std::string sizePastDriver(const OfflineOutput& output, const PictureLayout& l) {
    GLint texture = 0, renderbuffer = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    const int side = std::max(output.width, output.height);
    const int limit = std::min({texture, renderbuffer, viewport[0], viewport[1]});
    if (side <= renderbuffer && l.sceneSize <= std::min(texture, renderbuffer) &&
        l.width <= viewport[0] && l.height <= viewport[1])
        return "";
    char reason[160];
    snprintf(reason, sizeof reason,
             "--size %dx%d is past what this GL driver draws (at most %d pixels a side, and "
             "a band at most %d wide)",
             output.width, output.height, renderbuffer, limit);
    return reason;
}

bool openOffline(OfflineShow& show, const OfflineOutput& output, int* failureStatus) {
    if (failureStatus) *failureStatus = 1;
    if (show.open) return true;
    std::string archivePath = dataPath("data.avfs");
    if (!isRegularFile(archivePath.c_str())) {
        fail("cannot render: %s not found (see --data)", archivePath.c_str());
        return false;
    }
    setMessageBoxesSilent(true);
    if (!openWindow(show.window, ".: Zumbrel's KordalVimmer :.", output.width, output.height, 32,
                    false, true, output.classic)) {
        fail("cannot render: %s",
             "no hidden window with a GL context (is there an X display? try xvfb-run)");
        return false;
    }
    if (!driverHasArbPrograms()) {
        fail("cannot render: %s", "the GL driver lacks ARB programs");
        closeWindow(show.window);
        return false;
    }
    startGlCheck(&show.glCheck);
    const PictureLayout layout = layoutPicture(output.width, output.height, output.classic);
    const std::string past = sizePastDriver(output, layout);
    if (!past.empty()) {
        fail("%s", past.c_str());
        closeWindow(show.window);
        if (failureStatus) *failureStatus = 2;
        return false;
    }
    // A hidden window's own framebuffer need not keep its pixels, and the classic scene
    // copy (of the scene's square) would read undefined rows from a shorter one: draw off
    // screen, on a target that holds both.
    const char* reason = nullptr;
    const int square = output.classic ? layout.sceneSize : 0;
    if (!createOffscreenTarget(std::max(output.width, square), std::max(output.height, square),
                               &reason)) {
        fail("cannot render: %s", reason);
        closeWindow(show.window);
        return false;
    }
    glViewport(0, 0, output.width, output.height);
    show.output = output;
    show.layout = layout;

    show.timeline = TimelineState();
    auto loadStart = std::chrono::steady_clock::now();
    loadAll(show.resources, show.timeline, wantsSharpPictures(layout));
    setSceneModelsLagged(show.resources, output.classic);
    show.resources.compose.samples = output.samples;
    show.resources.compose.supersampling = true;
    show.resources.compose.sharpSurfaces = true;
    show.resources.compose.smoothCurves = !output.classic;
    glFinish();
    sweepGlErrors(&show.glCheck, "while loading");
    show.loadMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart)
            .count();
    show.clock = VirtualClock();
    show.drawnTicks = noFrameDrawn;
    show.lastDrawn = frameStateOf(show.timeline);
    show.open = true;
    return true;
}

static bool showOver(const OfflineShow& show) { return show.timeline.finished; }

// How many ticks have run by show time `seconds`.
static uint64_t ticksBy(const OfflineShow& show, double seconds) {
    double target = std::floor(seconds * showSampleRate + 0.5);
    VirtualClock clock = show.clock;
    while ((double)nextTickFrames(clock) <= target) ++clock.ticks;
    return clock.ticks;
}

bool advanceShowTo(OfflineShow& show, double seconds) {
    const double target = std::floor(seconds * showSampleRate + 0.5);
    advanceVirtualClock(&show.clock, show.timeline, target > 0.0 ? (uint64_t)target : 0);
    return !showOver(show);
}

// drawFrame with `frame` into the off-screen target and the picture read back.
static void drawAndReadBack(OfflineShow& show, const FrameState& frame, unsigned char* rgb);

bool drawShowFrameAt(OfflineShow& show, double seconds, unsigned char* rgb) {
    if (!show.output.classic) {
        if (!advanceShowTo(show, seconds)) return false;
        drawAndReadBack(show, stateAtShowTime(show.timeline, seconds * showSampleRate), rgb);
        return true;
    }
    uint64_t ticks = ticksBy(show, seconds);
    // Above 50 frames a second two frames can fall between the same two ticks; the tick
    // before is behind us then, and the frame shows the pose of its own tick.
    if (ticks > 0 && show.drawnTicks != ticks - 1 && show.clock.ticks <= ticks - 1) {
        while (!showOver(show) && show.clock.ticks < ticks - 1)
            tickVirtualClock(&show.clock, show.timeline);
        if (showOver(show)) return false;
        drawFrame(frameStateOf(show.timeline), show.resources, show.layout);
        show.drawnTicks = show.clock.ticks;
    }
    if (!advanceShowTo(show, seconds)) return false;
    drawOfflineFrame(show, rgb);
    return true;
}

void drawOfflineFrame(OfflineShow& show, unsigned char* rgb) {
    drawAndReadBack(show, frameStateOf(show.timeline), rgb);
}

static void drawAndReadBack(OfflineShow& show, const FrameState& frame, unsigned char* rgb) {
    drawFrame(frame, show.resources, show.layout);
    show.lastDrawn = frame;
    show.drawnTicks = show.clock.ticks;
    readPixelsTopFirst(0, 0, show.output.width, show.output.height, rgb);
    char where[64];
    snprintf(where, sizeof where, "in the frame after tick %llu",
             (unsigned long long)show.clock.ticks);
    sweepGlErrors(&show.glCheck, where);
}

void readPixelsTopFirst(int x, int y, int width, int height, unsigned char* rgb) {
    // GL rows run bottom up: one read, then the rows swapped in place into top-first
    // order, with no second frame-sized buffer (a 2160p frame is 25 MB).
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    const size_t row = (size_t)width * 3;
    for (int r = 0; r < height / 2; ++r)
        std::swap_ranges(rgb + (size_t)r * row, rgb + (size_t)(r + 1) * row,
                         rgb + (size_t)(height - 1 - r) * row);
}

void offlineFrameSize(const OfflineShow& show, int* width, int* height) {
    *width = show.output.width;
    *height = show.output.height;
}

const FrameState& lastOfflineFrameState(const OfflineShow& show) { return show.lastDrawn; }

void closeOffline(OfflineShow& show) {
    if (!show.open) return;
    destroyOffscreenTarget();
    closeWindow(show.window);
    releaseAll(show.resources);
    show.open = false;
}
