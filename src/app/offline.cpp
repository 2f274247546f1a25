// offline.cpp - the show on the virtual clock: a hidden window, an off-screen target, the
// loading sequence, then ticks and frames on demand.
#include "app/offline.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/loading.h"
#include "app/window.h"
#include "platform/gl.h"
#include "platform/platform.h"
#include "show/compose.h"
#include "show/resources.h"
#include "timeline/timeline.h"
#include "timeline/virtual_clock.h"

static const uint64_t noFrameDrawn = ~(uint64_t)0;

static struct {
    bool open = false;
    VirtualClock clock;                  // from show time 0
    uint64_t drawnTicks = noFrameDrawn;  // ticks run when the last frame was drawn
    double loadMilliseconds = 0;
} offline;

static void fail(const char* format, const char* detail) {
    fprintf(stderr, "kordalvimmer: ");
    fprintf(stderr, format, detail);
    fputc('\n', stderr);
}

bool openOffline() {
    if (offline.open) return true;
    std::string archivePath = dataPath("data.avfs");
    if (!isRegularFile(archivePath.c_str())) {
        fail("cannot render: %s not found (see --data)", archivePath.c_str());
        return false;
    }
    setMessageBoxesSilent(true);
    fullscreen = false;
    if (!openWindow(".: Zumbrel's KordalVimmer :.", offlineWidth, offlineHeight, 32, false, true)) {
        fail("cannot render: %s",
             "no hidden window with a GL context (is there an X display? try xvfb-run)");
        return false;
    }
    if (!driverHasArbPrograms()) {
        fail("cannot render: %s", "the GL driver lacks ARB programs");
        closeWindow();
        return false;
    }
    // A hidden window's own framebuffer need not keep its pixels, and the 1024x1024 scene
    // copy would read undefined rows from a 768-high one: draw off screen.
    const char* reason = nullptr;
    if (!createOffscreenTarget(1024, 1024, &reason)) {
        fail("cannot render: %s", reason);
        closeWindow();
        return false;
    }
    glViewport(0, 0, offlineWidth, offlineHeight);

    resetTimelineState(timelineState);
    auto loadStart = std::chrono::steady_clock::now();
    loadAll();
    glFinish();
    offline.loadMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart)
            .count();
    offline.clock = VirtualClock();
    offline.drawnTicks = noFrameDrawn;
    offline.open = true;
    return true;
}

static bool showOver() { return timelineState.finished.load(std::memory_order_relaxed); }

// How many ticks have run by show time `seconds`.
static uint64_t ticksBy(double seconds) {
    double target = std::floor(seconds * 44100.0 + 0.5);
    VirtualClock clock = offline.clock;
    while ((double)nextTickFrames(clock) <= target) ++clock.ticks;
    return clock.ticks;
}

bool advanceShowTo(double seconds) {
    double target = std::floor(seconds * 44100.0 + 0.5);
    while (!showOver() && (double)nextTickFrames(offline.clock) <= target)
        tickVirtualClock(&offline.clock, timelineState);
    return !showOver();
}

bool drawShowFrameAt(double seconds, unsigned char* rgb) {
    uint64_t ticks = ticksBy(seconds);
    // Above 50 frames a second two frames can fall between the same two ticks; the tick
    // before is behind us then, and the frame shows the pose of its own tick.
    if (ticks > 0 && offline.drawnTicks != ticks - 1 && offline.clock.ticks <= ticks - 1) {
        while (!showOver() && offline.clock.ticks < ticks - 1)
            tickVirtualClock(&offline.clock, timelineState);
        if (showOver()) return false;
        drawFrame(timelineState, showResources);
        offline.drawnTicks = offline.clock.ticks;
    }
    if (!advanceShowTo(seconds)) return false;
    drawOfflineFrame(rgb);
    return true;
}

void drawOfflineFrame(unsigned char* rgb) {
    drawFrame(timelineState, showResources);
    offline.drawnTicks = offline.clock.ticks;
    // GL rows run bottom up; read them straight into top-first order row by row.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    static std::vector<unsigned char> bottomFirst((size_t)offlineWidth * offlineHeight * 3);
    glReadPixels(0, 0, offlineWidth, offlineHeight, GL_RGB, GL_UNSIGNED_BYTE, bottomFirst.data());
    const size_t row = (size_t)offlineWidth * 3;
    for (int y = 0; y < offlineHeight; ++y)
        memcpy(rgb + (size_t)y * row, bottomFirst.data() + (size_t)(offlineHeight - 1 - y) * row,
               row);
}

double offlineLoadMilliseconds() { return offline.loadMilliseconds; }

void closeOffline() {
    if (!offline.open) return;
    destroyOffscreenTarget();
    closeWindow();
    releaseAll();
    offline.open = false;
}
