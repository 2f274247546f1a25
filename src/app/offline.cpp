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

static void fail(const char* format, const char* detail) {
    fprintf(stderr, "kordalvimmer: ");
    fprintf(stderr, format, detail);
    fputc('\n', stderr);
}

bool openOffline(OfflineShow& show) {
    if (show.open) return true;
    std::string archivePath = dataPath("data.avfs");
    if (!isRegularFile(archivePath.c_str())) {
        fail("cannot render: %s not found (see --data)", archivePath.c_str());
        return false;
    }
    setMessageBoxesSilent(true);
    if (!openWindow(show.window, ".: Zumbrel's KordalVimmer :.", offlineWidth, offlineHeight, 32,
                    false, true)) {
        fail("cannot render: %s",
             "no hidden window with a GL context (is there an X display? try xvfb-run)");
        return false;
    }
    if (!driverHasArbPrograms()) {
        fail("cannot render: %s", "the GL driver lacks ARB programs");
        closeWindow(show.window);
        return false;
    }
    // A hidden window's own framebuffer need not keep its pixels, and the 1024x1024 scene
    // copy would read undefined rows from a 768-high one: draw off screen.
    const char* reason = nullptr;
    if (!createOffscreenTarget(1024, 1024, &reason)) {
        fail("cannot render: %s", reason);
        closeWindow(show.window);
        return false;
    }
    glViewport(0, 0, offlineWidth, offlineHeight);

    resetTimelineState(show.timeline);
    auto loadStart = std::chrono::steady_clock::now();
    loadAll(show.resources, show.timeline);
    glFinish();
    show.loadMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart)
            .count();
    show.clock = VirtualClock();
    show.drawnTicks = noFrameDrawn;
    show.open = true;
    return true;
}

static bool showOver(const OfflineShow& show) {
    return show.timeline.finished.load(std::memory_order_relaxed);
}

// How many ticks have run by show time `seconds`.
static uint64_t ticksBy(const OfflineShow& show, double seconds) {
    double target = std::floor(seconds * 44100.0 + 0.5);
    VirtualClock clock = show.clock;
    while ((double)nextTickFrames(clock) <= target) ++clock.ticks;
    return clock.ticks;
}

bool advanceShowTo(OfflineShow& show, double seconds) {
    double target = std::floor(seconds * 44100.0 + 0.5);
    while (!showOver(show) && (double)nextTickFrames(show.clock) <= target)
        tickVirtualClock(&show.clock, show.timeline);
    return !showOver(show);
}

bool drawShowFrameAt(OfflineShow& show, double seconds, unsigned char* rgb) {
    uint64_t ticks = ticksBy(show, seconds);
    // Above 50 frames a second two frames can fall between the same two ticks; the tick
    // before is behind us then, and the frame shows the pose of its own tick.
    if (ticks > 0 && show.drawnTicks != ticks - 1 && show.clock.ticks <= ticks - 1) {
        while (!showOver(show) && show.clock.ticks < ticks - 1)
            tickVirtualClock(&show.clock, show.timeline);
        if (showOver(show)) return false;
        drawFrame(show.timeline, show.resources);
        show.drawnTicks = show.clock.ticks;
    }
    if (!advanceShowTo(show, seconds)) return false;
    drawOfflineFrame(show, rgb);
    return true;
}

void drawOfflineFrame(OfflineShow& show, unsigned char* rgb) {
    drawFrame(show.timeline, show.resources);
    show.drawnTicks = show.clock.ticks;
    // GL rows run bottom up; read them straight into top-first order row by row.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<unsigned char>& bottomFirst = show.bottomFirst;
    bottomFirst.resize((size_t)offlineWidth * offlineHeight * 3);
    glReadPixels(0, 0, offlineWidth, offlineHeight, GL_RGB, GL_UNSIGNED_BYTE, bottomFirst.data());
    const size_t row = (size_t)offlineWidth * 3;
    for (int y = 0; y < offlineHeight; ++y)
        memcpy(rgb + (size_t)y * row, bottomFirst.data() + (size_t)(offlineHeight - 1 - y) * row,
               row);
}

void closeOffline(OfflineShow& show) {
    if (!show.open) return;
    destroyOffscreenTarget();
    closeWindow(show.window);
    releaseAll(show.resources);
    show.open = false;
}
