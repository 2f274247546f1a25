// offline.cpp - the show on the virtual clock: opened hidden (setup.h), then ticks and
// frames on demand.
#include "app/offline.h"

#include <cstdio>

#include "audio/show_time.h"
#include "gl/offscreen.h"
#include "show/compose.h"
#include "timeline/frame_state.h"
#include "timeline/timeline.h"
#include "timeline/virtual_clock.h"

static const uint64_t noFrameDrawn = ~(uint64_t)0;

OfflineOutput offlineOutput(const Settings& settings) {
    OfflineOutput output;
    outputSize(settings, &output.width, &output.height);
    if (settings.options.cropBand)
        bandCropSize(output.width, output.height, &output.width, &output.height);
    output.samples = renderSamples(settings);
    return output;
}

Settings offlineSettings(int width, int height, int samples, const ShowBehaviour& behaviour) {
    Settings s;
    s.options.width = width;
    s.options.height = height;
    s.options.samples = samples;
    s.behaviour = behaviour;
    return s;
}

bool openOffline(OfflineShow& show, const Settings& settings, SetupFailure* failure) {
    if (show.setup.open) return true;
    const OfflineOutput output = offlineOutput(settings);
    ShowTarget target;
    target.width = output.width;
    target.height = output.height;
    target.hidden = true;
    target.archiveRequired = true;
    if (!openShow(show.setup, settings, target, failure)) return false;
    show.output = output;
    show.behaviour = settings.behaviour;
    show.compose = ComposeSettings();
    show.compose.samples = output.samples;
    show.compose.supersampling = true;
    show.compose.sharpSurfaces = true;
    show.compose.smoothCurves = settings.behaviour.smoothCurves;
    show.clock = VirtualClock();
    show.drawnTicks = noFrameDrawn;
    show.lastDrawn = frameStateOf(show.setup.timeline);
    return true;
}

static bool showOver(const OfflineShow& show) { return show.setup.timeline.finished; }

// How many ticks have run by show time `showFrames`: those whose position is at most the
// frame it lands on, and never fewer than have run.
static uint64_t ticksBy(const OfflineShow& show, double showFrames) {
    const uint64_t target = nearestFrame(showFrames), start = show.clock.startFrames;
    const uint64_t ticks = target >= start ? (target - start) / framesPerTick : 0;
    return ticks > show.clock.ticks ? ticks : show.clock.ticks;
}

bool advanceShowTo(OfflineShow& show, double showFrames) {
    advanceVirtualClock(&show.clock, show.setup.timeline, nearestFrame(showFrames));
    return !showOver(show);
}

// drawFrame with `frame` into the off-screen target and the picture read back.
static void drawAndReadBack(OfflineShow& show, const FrameState& frame, unsigned char* rgb);

bool drawShowFrameAt(OfflineShow& show, double showFrames, unsigned char* rgb) {
    ShowSetup& setup = show.setup;
    if (show.behaviour.framesAtOwnTime) {
        if (!advanceShowTo(show, showFrames)) return false;
        drawAndReadBack(show, stateAtShowTime(setup.timeline, showFrames), rgb);
        return true;
    }
    uint64_t ticks = ticksBy(show, showFrames);
    // Above 50 frames a second two frames can fall between the same two ticks; the tick
    // before is behind us then, and the frame shows the pose of its own tick.
    if (ticks > 0 && show.drawnTicks != ticks - 1 && show.clock.ticks <= ticks - 1) {
        while (!showOver(show) && show.clock.ticks < ticks - 1)
            tickVirtualClock(&show.clock, setup.timeline);
        if (showOver(show)) return false;
        drawFrame(frameStateOf(setup.timeline), setup.resources, setup.layout, show.compose);
        show.drawnTicks = show.clock.ticks;
    }
    if (!advanceShowTo(show, showFrames)) return false;
    drawOfflineFrame(show, rgb);
    return true;
}

void drawOfflineFrame(OfflineShow& show, unsigned char* rgb) {
    drawAndReadBack(show, frameStateOf(show.setup.timeline), rgb);
}

static void drawAndReadBack(OfflineShow& show, const FrameState& frame, unsigned char* rgb) {
    drawFrame(frame, show.setup.resources, show.setup.layout, show.compose);
    show.lastDrawn = frame;
    show.drawnTicks = show.clock.ticks;
    readPixelsTopFirst(0, 0, show.output.width, show.output.height, rgb);
    char where[64];
    snprintf(where, sizeof where, "in the frame after tick %llu",
             (unsigned long long)show.clock.ticks);
    sweepGlErrors(&show.setup.glCheck, where);
}

void offlineFrameSize(const OfflineShow& show, int* width, int* height) {
    *width = show.output.width;
    *height = show.output.height;
}

const FrameState& lastOfflineFrameState(const OfflineShow& show) { return show.lastDrawn; }

void closeOffline(OfflineShow& show) { closeShow(show.setup); }
